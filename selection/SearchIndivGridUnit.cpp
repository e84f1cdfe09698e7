/*
 * Runs a modal dialog in which the operator picks one individual from a database list, and copies
 * that individual's row into a TIndivInfo. The constructor builds the grid and connects every
 * control. FormCreate then opens five client datasets, fills four combo boxes from the reference
 * lists and applies a first filter. Typing in the name or badge edit moves the current row with
 * Locate, the combo boxes narrow the list through a filter string, and an event filter sends
 * Enter, Esc and F5 from any control to FormKeyDown. After exec returns, SearchIndividual reads
 * the dialog's state: the hourglass flag, a stored show error, and whether a row was validated.
 */
#include "selection/SearchIndivGridUnit.h"

#include "common/FonctionsUtiles.h"
#include "common/Globals.h"
#include "data/DataSetUtils.h"
#include "data/QRVClientDataSet.h"
#include "filters/QRVComboBox.h"
#include "platform/widgets/DBGrid.h"
#include "platform/dataset/DataSource.h"
#include "platform/widgets/Anchors.h"
#include "platform/widgets/Application.h"
#include "platform/widgets/ErrorGuard.h"
#include "platform/widgets/Hourglass.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScopeGuard>
#include <QValidator>
#include <memory>

namespace {

/// Turns every letter typed into upper case before the text changes, so that the change
/// handler sees the text once, already in upper case.
class TUpperCaseValidator : public QValidator {
public:
    using QValidator::QValidator;
    // Replaces the whole input with its upper-case form and always answers Acceptable, so no
    // keystroke is refused; typing "dup" leaves "DUP" in the edit.
    State validate(QString& input, int&) const override
    {
        input = input.toUpper();
        return Acceptable;
    }
};

} // namespace

// --- entry routines -------------------------------------------------------------------

void ClearIndivInfo(TIndivInfo& Info)
{
    Info.Id = 0;
    Info.Nom.clear();
    Info.Prenom.clear();
    Info.Badge = 0;
}

// The fields are copied only after an OK result on a validated row. They are read from the list's
// current row, which ValiderClick left on the chosen id after it dropped the filter.
void SearchIndividual(TQRVClientDataSet* DataSet, TIndivInfo& Info)
{
    // The unique_ptr frees the dialog on every return and also when the stored error is rethrown.
    std::unique_ptr<TFormSearchIndivGrid> dialog;
    {
        // building the dialog loads its lists, every individual among them
        TBusyCursor busy;
        // The busy cursor lives only for the construction block, so it ends before exec shows the
        // dialog.
        dialog = std::make_unique<TFormSearchIndivGrid>(DataSet);
    }
    // Only the caption changes here; the button still ends with done(mrCancel), which leads to an
    // empty record.
    dialog->Annuler->setText(QStringLiteral("Aucun"));
    const int result = dialog->exec();
    // the hourglass of the validation lasts as long as the modal run
    if (dialog->HourglassShown())
        Hourglass::Hide();
    // A failure in FormShow ended the modal run with mrCancel; rethrowing it here makes it the
    // caller's error rather than a silent empty choice.
    if (dialog->ShowError())
        std::rethrow_exception(dialog->ShowError());
    // Both cancel paths and a validation on an empty list end here with Id 0, empty names and
    // badge 0.
    if (result != TFormSearchIndivGrid::mrOk || !dialog->RowValidated()) {
        ClearIndivInfo(Info);
        return;
    }
    TQRVClientDataSet* list = dialog->IndividuList();
    Info.Id = list->FieldByName(QStringLiteral("id")).AsInteger();
    Info.Nom = list->FieldByName(QStringLiteral("nom")).AsString();
    Info.Prenom = list->FieldByName(QStringLiteral("prenom")).AsString();
    Info.Badge = list->FieldByName(QStringLiteral("badge")).AsInteger();
}

// --- the dialog -----------------------------------------------------------------------

QString TFormSearchIndivGrid::DivisionSQL()
{
    return QStringLiteral("select id,designation from DIVISION ") + QStringLiteral(" order by designation");
}

QString TFormSearchIndivGrid::RegimeSQL()
{
    return QStringLiteral("select id,designation from REGIME order by designation");
}

QString TFormSearchIndivGrid::EtablissementSQL()
{
    return QStringLiteral("select id,designation from ETABLISSEMENT ") + QStringLiteral("order by designation");
}

QString TFormSearchIndivGrid::StatutSQL()
{
    return QStringLiteral("select id,designation from STATUT order by designation");
}

QString TFormSearchIndivGrid::IndividuSQL()
{
    // The left joins keep individuals that have no division, regime or establishment; their
    // designations come back null. The aliases supply the designation columns that the grid shows.
    return QStringLiteral(" select i.id, nom, prenom, badge, statut, regime, division, r.designation as dlregime,  "
                          "d.designation as dldivision, i.etablissement, e.designation as dlEtab  from INDIVIDU i "
                          "left join DIVISION d on i.division = d.id  left join REGIME r on i.regime = r.id  "
                          "left join ETABLISSEMENT e on i.etablissement=e.id ")
        + QStringLiteral(" order by nom, prenom");
}

// A DataSet given here is stored before FormCreate runs, so FormCreate neither creates a list of
// its own nor queries it again if it is already open.
TFormSearchIndivGrid::TFormSearchIndivGrid(TQRVClientDataSet* DataSet, QWidget* parent)
    : QDialog(parent), FIndividuList(DataSet)
{
    setObjectName(QStringLiteral("FormSearchIndivGrid"));
    setupUi(this);
    // the panel at its designed size, so that the buttons keep their distance to its right edge
    Corps->resize(width(), Corps->minimumHeight());
    for (QPushButton* button : {Ajouter, Annuler, Valider})
        Anchors::Set(button, Qt::RightEdge | Qt::BottomEdge);

    // The validator is parented to the edit, so it is freed with the edit.
    NomTedit->setValidator(new TUpperCaseValidator(NomTedit));

    ListIndividuDS = new TDataSource(this);
    ListIndividuDS->setObjectName(QStringLiteral("ListIndividuDS"));
    DBGrid1->SetReadOnly(true);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->SetDataSource(ListIndividuDS);
    DBGrid1->SetColumns({
        {QStringLiteral("BADGE"), QStringLiteral("Badge"), -1, true},
        {QStringLiteral("NOM"), QStringLiteral("Nom"), 120, true},
        {QStringLiteral("PRENOM"), QStringLiteral("Prenom"), 132, true},
        {QStringLiteral("DLDivision"), QStringLiteral("Division"), 122, true},
        {QStringLiteral("DLRegime"), QStringLiteral("Regime"), 123, true},
    });

    connect(Valider, &QPushButton::clicked, this, Guarded(this, &TFormSearchIndivGrid::ValiderClick));
    connect(Annuler, &QPushButton::clicked, this, Guarded(this, &TFormSearchIndivGrid::AnnulerClick));
    // A double-click on a grid row validates exactly as the Valider button does.
    connect(DBGrid1, &TDBGrid::DblClick, this, Guarded(this, &TFormSearchIndivGrid::ValiderClick));
    connect(DBGrid1, &TDBGrid::TitleClick, this, Guarded([this](int, const QString& fieldName) { DBGrid1TitleClick(fieldName); }));
    connect(NomTedit, &QLineEdit::textChanged, this, Guarded(this, &TFormSearchIndivGrid::NomTeditChange));
    connect(BadgeTedit, &QLineEdit::textChanged, this, Guarded(this, &TFormSearchIndivGrid::BadgeTeditChange));
    for (TQRVDatasetComboBox* combo : {divisionCombo, regimeCombo, StatutCombo, EtabCombo}) {
        // a lone blank does not survive the stored layout
        combo->SetNoChoiceDesignation(QStringLiteral(" "));
        // QComboBox emits activated only on a user's choice, not on setCurrentIndex. This is why
        // CBKeyDown calls ApplyFilter itself.
        connect(combo, &QComboBox::activated, this, Guarded(this, &TFormSearchIndivGrid::ApplyFilter));
    }
    // the window sees every key of its controls first, then the combo boxes theirs
    for (QWidget* control : findChildren<QWidget*>())
        control->installEventFilter(this);

    // as a creation handler: an error is shown and the creation goes on
    try {
        // If FormCreate fails, some lists may be left unopened. FormShow opens any list that is
        // still inactive.
        FormCreate();
    } catch (const std::exception& error) {
        TApplication::ShowException(error);
    }
    BadgeTedit->setFocus();
}

TFormSearchIndivGrid::~TFormSearchIndivGrid() = default;

void TFormSearchIndivGrid::FormCreate()
{
    // The four reference datasets are always created, parented to the dialog. The individual list
    // is created only when none was passed in, so a caller's dataset is left to the caller.
    FDivisionList = new TQRVClientDataSet(this);
    FDivisionList->setObjectName(QStringLiteral("DivisionList"));
    FRegimeList = new TQRVClientDataSet(this);
    FRegimeList->setObjectName(QStringLiteral("RegimeList"));
    FEtabList = new TQRVClientDataSet(this);
    FEtabList->setObjectName(QStringLiteral("EtabList"));
    if (!FIndividuList) {
        FIndividuList = new TQRVClientDataSet(this);
        FIndividuList->setObjectName(QStringLiteral("IndividuList"));
    }
    FStatutList = new TQRVClientDataSet(this);
    FStatutList->setObjectName(QStringLiteral("StatutList"));

    ConnectDataSet(FDivisionList);
    ConnectDataSet(FRegimeList);
    ConnectDataSet(FEtabList);
    ConnectDataSet(FIndividuList);
    ConnectDataSet(FStatutList);

    ListIndividuDS->SetDataSet(FIndividuList);

    FDivisionList->OpenSQL(DivisionSQL());
    FRegimeList->OpenSQL(RegimeSQL());
    FEtabList->OpenSQL(EtablissementSQL());
    FStatutList->OpenSQL(StatutSQL());
    // An open dataset supplied by the caller keeps its rows and is not queried again.
    if (!FIndividuList->Active())
        FIndividuList->OpenSQL(IndividuSQL());

    EtabCombo->LoadFromDataSet(FEtabList);
    StatutCombo->LoadFromDataSet(FStatutList);
    divisionCombo->LoadFromDataSet(FDivisionList);
    regimeCombo->LoadFromDataSet(FRegimeList);

    // The first filter comes from whatever the combo boxes hold after loading.
    ApplyFilter();
}

void TFormSearchIndivGrid::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, for instance a restore. Only the program's
    // own show runs FormShow.
    if (event->spontaneous())
        return;
    try {
        FormShow();
    } catch (...) {
        // the modal run ends at once and SearchIndividual raises the error: nothing is chosen
        FShowError = std::current_exception();
        // The call is queued because the modal loop of exec has not started yet. The queued call
        // runs from that loop and ends it.
        QMetaObject::invokeMethod(this, Guarded([this] { done(mrCancel); }), Qt::QueuedConnection);
    }
}

void TFormSearchIndivGrid::FormShow()
{
    Ajouter->setVisible(false);
    Ajouter->setEnabled(false);
    Valider->setText(QStringLiteral("Valider"));

    if (!FIndividuList->Active())
        FIndividuList->Open();
    for (TQRVClientDataSet* list : {FRegimeList, FDivisionList, FStatutList, FEtabList})
        if (!list->Active())
            list->Open();

    // Each showing starts with the whole list and no filter text.
    FIndividuList->SetFilter(QString());
    FIndividuList->SetFiltered(false);
}

void TFormSearchIndivGrid::done(int r)
{
    // the list's sort indexes are tidied up; the dialog closes whatever happens to them
    ErrorGuard::Run([this] { FormClose(); });
    // Reached from reject, AnnulerClick, ValiderClick and the queued call after a show error.
    QDialog::done(r);
}

void TFormSearchIndivGrid::FormClose()
{
    // The list is null only when FormCreate stopped before creating it.
    if (!FIndividuList)
        return;
    FIndividuList->IndexDefs.Clear();
    FIndividuList->IndexDefs.Update();
    // An index name that is also a field name stays set; any other name is cleared.
    if (!FIndividuList->IndexName().isEmpty() && !FIndividuList->FindField(FIndividuList->IndexName()))
        FIndividuList->SetIndexName(QString());
}

void TFormSearchIndivGrid::reject()
{
    // QDialog's own reject would end with 0. Routing through done gives 2 and runs FormClose.
    done(mrCancel);
}

void TFormSearchIndivGrid::keyPressEvent(QKeyEvent* event)
{
    // Enter and Esc were seen first by FormKeyDown: no default button, no second way out
    event->ignore();
}

bool TFormSearchIndivGrid::eventFilter(QObject* watched, QEvent* event)
{
    // Only key presses of widgets inside this window, while it is visible, are handled; every
    // other event passes on untouched.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != this || !isVisible())
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // the window's keys act once, wherever the focus is, and go no further, even when their
    // action fails: a control that left such a key would otherwise hand the same event on to
    // its parents
    bool windowKey = false;
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_F5:
        windowKey = true;
        break;
    default:
        break;
    }
    ErrorGuard::Run([&] {
        if (auto* combo = qobject_cast<TQRVDatasetComboBox*>(watched))
            CBKeyDown(combo, key);
        if (windowKey)
            FormKeyDown(key);
    });
    // Returning true consumes Enter, Esc and F5. Delete in a combo box returns false, so the combo
    // still receives it after being reset.
    return windowKey;
}

void TFormSearchIndivGrid::FormKeyDown(QKeyEvent* Key)
{
    switch (Key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        ValiderClick();
        break;
    case Qt::Key_Escape:
        AnnulerClick();
        break;
    case Qt::Key_F5:
        ReloadList();
        break;
    default:
        break;
    }
}

void TFormSearchIndivGrid::ReloadList()
{
    // The index is dropped before the close and reopen, so the rows come back in the ORDER BY of
    // the statement.
    FIndividuList->IndexDefs.Clear();
    FIndividuList->SetIndexName(QString());
    FIndividuList->IndexDefs.Update();
    FIndividuList->Close();
    FIndividuList->Open();
}

void TFormSearchIndivGrid::CBKeyDown(TQRVDatasetComboBox* Combo, QKeyEvent* Key)
{
    if (Key->key() != Qt::Key_Delete)
        return;
    // Index 0 is the blank entry given by SetNoChoiceDesignation, so the combo box no longer adds
    // a clause.
    Combo->setCurrentIndex(0);
    ApplyFilter();
}

void TFormSearchIndivGrid::ApplyFilter()
{
    // The text is rebuilt from all four combo boxes each time, so blanking one combo box drops
    // only its clause.
    FFilterText.clear();
    divisionCombo->AppendSQLClause(FFilterText);
    EtabCombo->AppendSQLClause(FFilterText);
    StatutCombo->AppendSQLClause(FFilterText);
    regimeCombo->AppendSQLClause(FFilterText);
    // the grid follows the three steps as one change
    FIndividuList->DisableControls();
    const auto enableControls = qScopeGuard([this] { FIndividuList->EnableControls(); });
    // Filtering is switched off before the new text is set and back on only for non-empty text.
    // With every combo box blank, the whole list shows.
    FIndividuList->SetFiltered(false);
    FIndividuList->SetFilter(FFilterText);
    if (!FFilterText.isEmpty())
        FIndividuList->SetFiltered(true);
}

void TFormSearchIndivGrid::NomTeditChange()
{
    const QString text = NomTedit->text();
    // An emptied edit returns early. This covers the clear done by BadgeTeditChange, so the two
    // edits do not clear each other in a loop, and FLastSearchField keeps the side that was typed.
    if (text.isEmpty())
        return;
    FBadgeFound = false;
    FLastSearchField = QStringLiteral("NOM");
    BadgeTedit->clear();
    try {
        // The search is partial and case-insensitive: "DU" lands on the first surname beginning
        // with DU in the list's current order.
        FIndividuList->Locate(QStringLiteral("NOM"), text, TLocateOption::loPartialKey | TLocateOption::loCaseInsensitive);
        // Only the first character typed calls ToggleSortIndex on NOM; later characters only
        // locate.
        if (text.size() == 1)
            ToggleSortIndex(FIndividuList, QStringLiteral("NOM"));
    } catch (const std::exception& error) {
        // typing goes on; the grid stays where it was
        qCWarning(lcTervane) << "search while typing:" << error.what();
    }
}

void TFormSearchIndivGrid::BadgeTeditChange()
{
    const QString text = BadgeTedit->text();
    if (text.isEmpty())
        return;
    FBadgeFound = false;
    FLastSearchField = QStringLiteral("BADGE");
    NomTedit->clear();
    try {
        bool isNumber = false;
        const int badge = text.toInt(&isNumber);
        // Text that is not a number, such as "12a", returns with FBadgeFound false, so a
        // validation afterwards shows the no-match message.
        if (!isNumber)
            return;
        // Without loPartialKey the badge must match exactly: "12" finds badge 12, not 123.
        FBadgeFound = FIndividuList->Locate(QStringLiteral("BADGE"), badge, TLocateOption::loCaseInsensitive);
        if (text.size() == 1)
            ToggleSortIndex(FIndividuList, QStringLiteral("BADGE"));
    } catch (const std::exception& error) {
        // typing goes on; the grid stays where it was
        qCWarning(lcTervane) << "search while typing:" << error.what();
    }
}

void TFormSearchIndivGrid::ValiderClick()
{
    // one hourglass however often it is asked for: SearchIndividual ends it once
    ShowHourglass();
    FHourglassShown = true;
    // The check applies only when the badge edit was used last and still holds text. For example,
    // badge "999" with no match keeps the dialog open.
    if (FLastSearchField == QStringLiteral("BADGE") && !FBadgeFound && !BadgeTedit->text().trimmed().isEmpty()) {
        ShowInfoMessage(QStringLiteral("Aucun enregistrement ne correspond à ce badge"));
        BadgeTedit->setFocus();
        return;
    }
    // an empty list under the filter validates nobody, not the first row once the filter is gone
    const bool hasRow = FIndividuList->Active() && FIndividuList->RecNo() > 0;
    // Fields(0) is i.id when the list comes from IndividuSQL.
    FSelectedId = hasRow ? FIndividuList->Fields(0).AsInteger() : 0;
    FIndividuList->SetFiltered(false);
    // Dropping the filter can move the cursor, so the saved id is located again. That row is the
    // one SearchIndividual reads.
    FRowValidated = hasRow && FIndividuList->Locate(QStringLiteral("ID"), FSelectedId, {});
    done(mrOk);
}

void TFormSearchIndivGrid::AnnulerClick()
{
    done(mrCancel);
}

void TFormSearchIndivGrid::DBGrid1TitleClick(const QString& FieldName)
{
    try {
        // A column that cannot be sorted gives a message instead of passing the exception on.
        ToggleSortIndex(FIndividuList, FieldName);
    } catch (const std::exception&) {
        ShowInfoMessage(QStringLiteral("Il est impossible d'effectuer un tri sur cette colonne"));
    }
}

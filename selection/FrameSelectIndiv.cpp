/*
 * Builds the population frame: three TFrameSelect selectors loaded one after another through a
 * single data set, two check boxes, and a single-individual choice. When an individual is chosen,
 * GetWhereClause uses only that choice and ignores the rest. The "..." button's connection is
 * stored so that RouteButtonOneIndivClick can reroute it. After "..." or "-", ShowIndiv writes the
 * chosen individual's name into the edit.
 */
#include "selection/FrameSelectIndiv.h"

#include "data/QRVClientDataSet.h"
#include "filters/QRVCheckBox.h"
#include "platform/widgets/ErrorGuard.h"
#include "selection/FrameSelection.h"
#include "skin/ACTIVESKINLib_TLB.h"

#include <QLineEdit>
#include <QPushButton>

TFrame_SelectIndiv::TFrame_SelectIndiv(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Frame_SelectIndiv"));
    setupUi(this);

    FrameSelectIndivCDS = new TQRVClientDataSet(this);
    FrameSelectIndivCDS->setObjectName(QStringLiteral("FrameSelectIndivCDS"));

    // the selectors' buttons stand further right here than in the selector's own layout
    for (TFrameSelect* selector : {FSelectEtablissement, FSelectRegime, FSelectDivision})
        selector->BtnSelect->move(222, selector->BtnSelect->y());
    // the system's scroll-bar colour
    QPalette palette = EditOneIndiv->palette();
    palette.setColor(QPalette::Base, QColor(200, 200, 200));
    EditOneIndiv->setPalette(palette);

    // The connection is kept so that RouteButtonOneIndivClick can cut exactly this one.
    FButtonOneIndivConnection = connect(ButtonOneIndiv, &QPushButton::clicked, this, Guarded(this, &TFrame_SelectIndiv::ButtonOneIndivClick));
    connect(ButtonDeleteOneIndiv, &QPushButton::clicked, this, Guarded(this, &TFrame_SelectIndiv::ButtonDeleteOneIndivClick));

    // GetWhereClause depends on this key being set.
    IndivKeyField = QStringLiteral("INDIVIDU.ID");
    ConnectDataSet(FrameSelectIndivCDS);
    LoadSelectors();
}

QString TFrame_SelectIndiv::EtablissementSQL()
{
    return QStringLiteral("select ID, designation  from ETABLISSEMENT order by designation");
}

QString TFrame_SelectIndiv::DivisionSQL()
{
    return QStringLiteral("select ID, designation  from DIVISION order by designation");
}

QString TFrame_SelectIndiv::RegimeSQL()
{
    return QStringLiteral("select ID, designation  from REGIME order by designation");
}

void TFrame_SelectIndiv::LoadSelectors()
{
    // One data set is reopened for each table, so each SetupSelection must come right after its
    // own OpenSQL, before the next statement runs.
    FrameSelectIndivCDS->OpenSQL(EtablissementSQL());
    FSelectEtablissement->SetupSelection(FrameSelectIndivCDS, QStringLiteral("ETABLISSEMENT"), QStringLiteral("Etablissement"));
    FrameSelectIndivCDS->OpenSQL(DivisionSQL());
    FSelectDivision->SetupSelection(FrameSelectIndivCDS, QStringLiteral("DIVISION"), QStringLiteral("Division"));
    FrameSelectIndivCDS->OpenSQL(RegimeSQL());
    FSelectRegime->SetupSelection(FrameSelectIndivCDS, QStringLiteral("REGIME"), QStringLiteral("Régime"));
}

void TFrame_SelectIndiv::RouteButtonOneIndivClick(QObject* context, std::function<void()> handler)
{
    // Disconnecting first keeps one click from running both the old handler and the new one.
    disconnect(FButtonOneIndivConnection);
    FButtonOneIndivConnection = connect(ButtonOneIndiv, &QPushButton::clicked, context, Guarded(std::move(handler)));
}

void TFrame_SelectIndiv::ButtonOneIndivClick()
{
    TIndivInfo info;
    // FIndiv is replaced by whatever the search leaves in `info`, so an earlier choice never
    // survives a new search.
    SearchIndividual(nullptr, info);
    FIndiv = info;
    ShowIndiv();
}

void TFrame_SelectIndiv::ButtonDeleteOneIndivClick()
{
    ClearIndivInfo(FIndiv);
    ShowIndiv();
}

void TFrame_SelectIndiv::ShowIndiv()
{
    EditOneIndiv->setText(FIndiv.Nom + u' ' + FIndiv.Prenom);
}

QString TFrame_SelectIndiv::GetWhereClause(bool WithAnd)
{
    // The chosen individual overrides every selector and box. For example, Id 42 with WithAnd
    // gives " and INDIVIDU.ID=42".
    if (FIndiv.Id > 0)
        return (WithAnd ? QStringLiteral(" and ") : QString()) + IndivKeyField + u'=' + QString::number(FIndiv.Id);

    QString where;
    // Each piece is told to join with " and " once WithAnd is set or text has already been
    // written. So with WithAnd false, an empty establishment piece and a non-empty division piece,
    // the division condition comes first without " and ".
    const auto append = [&](const std::function<QString(bool)>& piece) { where += piece(WithAnd || !where.isEmpty()); };
    append([this](bool joined) { return FSelectEtablissement->GetSQLClause(joined); });
    append([this](bool joined) { return FSelectDivision->GetSQLClause(joined); });
    append([this](bool joined) { return FSelectRegime->GetSQLClause(joined); });
    // a checked box restricts nothing here
    if (!CheckBoxEleves->isChecked())
        append([this](bool joined) { return CheckBoxEleves->GetSQLClause(joined); });
    if (!CheckBoxCommensaux->isChecked())
        append([this](bool joined) { return CheckBoxCommensaux->GetSQLClause(joined); });
    return where;
}

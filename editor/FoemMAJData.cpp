#include "editor/FoemMAJData.h"

#include "data/UDBExpressConnection.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSetProvider.h"
#include "platform/dataset/DataSource.h"
#include "platform/widgets/DBGrid.h"
#include "platform/sql/SQLQuery.h"
#include "platform/widgets/Anchors.h"
#include "platform/widgets/Hourglass.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/ErrorGuard.h"
#include "selection/FrameSelectIndiv.h"
#include "selection/FrameSelectPorteMonnaieUnit.h"

#include <QCloseEvent>

TFMAJData::TFMAJData(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FMAJData"));
    setupUi(this);
    Frame_SelectIndiv1->RouteButtonOneIndivClick(this, [this] { Frame_SelectIndiv1ButtonOneIndivClick(); });
    // anchors keep the distances of the designed layout: the panel takes its designed size first
    Panel1->resize(width(), Panel1->maximumHeight());
    Anchors::Set(ButtonSelect, Qt::TopEdge | Qt::RightEdge);
    Anchors::Set(Valider, Qt::TopEdge | Qt::RightEdge);

    if (!DBExpressConnection)
        throw EDatabaseError(QStringLiteral("Le module de connexion DBExpressConnection n'est pas créé"));
    SQLQuery1 = new TSQLQuery(this);
    SQLQuery1->setObjectName(QStringLiteral("SQLQuery1"));
    SQLQuery1->SQLConnection = DBExpressConnection->Database;
    SQLQuery1->MaxBlobSize = -1;
    // the statement carries the operator's free condition: it may read anything, write nothing
    SQLQuery1->ReadOnly = true;

    DataSetProvider1 = new TDataSetProvider(this);
    DataSetProvider1->setObjectName(QStringLiteral("DataSetProvider1"));
    DataSetProvider1->DataSet = SQLQuery1;
    DataSetProvider1->Options = TProviderOption::poAllowCommandText;
    // key and the loaded values of what a change sets: a wallet changed by someone else since
    // it was loaded is refused instead of overwritten
    DataSetProvider1->UpdateMode = TUpdateMode::upWhereChanged;

    CDS = new TClientDataSet(this);
    CDS->setObjectName(QStringLiteral("CDS"));
    CDS->ProviderName = QStringLiteral("DataSetProvider1");
    const auto define = [this](const QString& name, TFieldType type, int size, int precision, TProviderFlags flags, bool required) {
        TField& field = CDS->DefineField(name, type, size, precision);
        field.ProviderFlags = flags;
        field.Required = required;
    };
    const TProviderFlags none;
    define(QStringLiteral("ID"), TFieldType::Integer, 0, 0, TProviderFlag::pfInKey, true);
    define(QStringLiteral("NOM"), TFieldType::String, 50, 0, none, true);
    define(QStringLiteral("PRENOM"), TFieldType::String, 50, 0, none, false);
    define(QStringLiteral("BADGE"), TFieldType::Integer, 0, 0, none, false);
    define(QStringLiteral("SOLDE_ANTERIEUR"), TFieldType::FMTBcd, 2, 15, TProviderFlag::pfInUpdate, false);
    define(QStringLiteral("PAYE"), TFieldType::FMTBcd, 2, 15, TProviderFlag::pfInUpdate, false);
    define(QStringLiteral("CONSOMME"), TFieldType::FMTBcd, 2, 15, TProviderFlag::pfInUpdate, false);
    define(QStringLiteral("SService"), TFieldType::String, 20, 0, none, false);
    define(QStringLiteral("Trimestre"), TFieldType::Integer, 0, 0, none, false);
    define(QStringLiteral("annee"), TFieldType::Integer, 0, 0, none, false);
    define(QStringLiteral("servicedes"), TFieldType::String, 20, 0, none, false);

    DataSource1 = new TDataSource(this);
    DataSource1->setObjectName(QStringLiteral("DataSource1"));
    DataSource1->SetDataSet(CDS);
    DBGrid1->SetDataSource(DataSource1);
    DBGrid1->SetColumns({
        {QStringLiteral("NOM"), QStringLiteral("NOM"), 113, true},
        {QStringLiteral("PRENOM"), QStringLiteral("PRENOM"), 87, true},
        {QStringLiteral("BADGE"), QStringLiteral("Badge"), 42, true},
        {QStringLiteral("SOLDE_ANTERIEUR"), QStringLiteral("SoldeAnterieur"), 56, false},
        {QStringLiteral("PAYE"), QStringLiteral("Payé"), 42, false},
        {QStringLiteral("CONSOMME"), QStringLiteral("Conso"), 43, false},
        {QStringLiteral("servicedes"), QStringLiteral("Service"), 79, true},
        {QStringLiteral("SService"), QStringLiteral("SService"), 48, true},
        {QStringLiteral("annee"), QStringLiteral("annee"), 36, true},
        {QStringLiteral("Trimestre"), QStringLiteral("Trimestre"), 50, true},
    });

    connect(ButtonSelect, &QPushButton::clicked, this, Guarded(this, &TFMAJData::ButtonSelectClick));
    connect(Valider, &QPushButton::clicked, this, Guarded(this, &TFMAJData::ValiderClick));
}

QString TFMAJData::BaseStatement()
{
    return QStringLiteral(
        " select pm.id, i.nom, i.prenom, i.badge, solde_anterieur, paye, consomme,  service.designation as servicedes, "
        "sous_service.designation as sservice, PM.trimestre, pm.annee  from PORTE_MONNAIE pm  join INDIVIDU i on "
        "pm.individu=i.id  left join SERVICE s on Pm.service=s.id  left join SOUS_SERVICE ss on Pm.sous_service=ss.id ");
}

QString TFMAJData::OrderClause()
{
    return QStringLiteral(" order by nom, prenom, PM.service, PM.annee, PM.trimestre ");
}

QString TFMAJData::PendingChangesQuestion()
{
    return QStringLiteral("Des modifications n'ont pas été validées. Voulez-vous les abandonner ?");
}

bool TFMAJData::MayDiscardChanges()
{
    DBGrid1->PostEditor();
    if (!CDS->Active() || CDS->ChangeCount() == 0)
        return true;
    return Dialogs::AskYesNo(this, PendingChangesQuestion());
}

void TFMAJData::ButtonSelectClick()
{
    if (!MayDiscardChanges())
        return;
    CDS->Close();

    QString statement = BaseStatement();
    QString condition = FrameSelectPorteMonnaie1->GetWhereClause(false);
    // the population condition carries its own " and "
    condition += Frame_SelectIndiv1->GetWhereClause(!condition.isEmpty());
    const QString freeCondition = EditWhere->text();
    if (!freeCondition.isEmpty())
        condition = condition.isEmpty() ? freeCondition : condition + QStringLiteral(" and ") + freeCondition;
    if (!condition.isEmpty())
        statement += QStringLiteral(" where ") + condition;
    statement += OrderClause();
    SQLQuery1->SQL = statement;

    TBusyCursor busy;
    CDS->Open();
}

void TFMAJData::Frame_SelectIndiv1ButtonOneIndivClick()
{
    Frame_SelectIndiv1->ButtonOneIndivClick();
}

void TFMAJData::ValiderClick()
{
    if (!DBGrid1->PostEditor())
        return;
    TBusyCursor busy;
    try {
        CDS->ApplyUpdates(0);
    } catch (const EUpdateErrors& errors) {
        throw EDatabaseError(DescribeRefusal(errors.Failures().front()));
    }
}

QString TFMAJData::DescribeRefusal(const TUpdateFailure& error) const
{
    const QVariantList& v = error.RowValues;
    const auto text = [&](const char* name) {
        const TField* field = CDS->FindField(QLatin1String(name));
        return field && field->Index() < v.size() ? FormatFieldValue(v[field->Index()]).trimmed() : QString();
    };
    QStringList where;
    for (const QString& part : {text("servicedes"), text("SService"), text("annee")})
        if (!part.isEmpty())
            where.append(part);
    if (!text("Trimestre").isEmpty())
        where.append(QStringLiteral("trimestre ") + text("Trimestre"));
    const QString wallet = QStringLiteral("%1 %2%3")
                               .arg(text("NOM"), text("PRENOM"),
                                    where.isEmpty() ? QString() : QStringLiteral(" (") + where.join(QStringLiteral(", ")) + u')');
    return QStringLiteral("Aucune modification n'a été enregistrée.\n\n%1 du porte-monnaie de %2 a été refusée :\n%3\n\n"
                          "Toutes les modifications restent en attente : corrigez-les, puis cliquez à nouveau sur « Valider ».")
        .arg(error.Deleted ? QStringLiteral("La suppression") : QStringLiteral("La modification"), wallet.simplified(), error.Reason);
}

void TFMAJData::closeEvent(QCloseEvent* event)
{
    // a cell that cannot be posted keeps the window open, as a refusal does
    bool mayClose = false;
    ErrorGuard::Run([&] { mayClose = MayDiscardChanges(); });
    event->setAccepted(mayClose);
}

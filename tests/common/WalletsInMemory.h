#pragma once
// Wallets as the wallet window's dataset holds them (its fields, in its order), made in memory
// without a database: for the tests of what is written from a dataset (exports, documents),
// where where the rows came from does not matter.
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/RowLoader.h"
#include "platform/text/Win1252.h"
#include "platform/values/Bcd.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <array>
#include <optional>

namespace WalletsInMemory {

struct TWallet {
    qint32 Id = 0;
    QString Nom;
    QString Prenom;
    QVariant Badge;
    /// SOLDE_ANTERIEUR, PAYE, CONSOMME in cents; nullopt for a null.
    std::array<std::optional<qint64>, 3> Amounts;
    QString Service = QStringLiteral("Restauration");
    QString SousService = QStringLiteral("Forfait");
    int Annee = 2025;
    int Trimestre = 1;
};

// field indexes, as the window defines them
inline constexpr int IdField = 0;
inline constexpr int NomField = 1;
inline constexpr int PrenomField = 2;
inline constexpr int BadgeField = 3;
inline constexpr int SoldeField = 4;
inline constexpr int PayeField = 5;
inline constexpr int ConsoField = 6;
inline constexpr int SServiceField = 7;
inline constexpr int TrimestreField = 8;
inline constexpr int AnneeField = 9;
inline constexpr int ServiceField = 10;

/// Defines the window's fields on `data` and opens it on `wallets`, in that order.
inline void Open(TClientDataSet& data, const QList<TWallet>& wallets)
{
    if (data.FieldCount() == 0) {
        data.DefineField(QStringLiteral("ID"), TFieldType::Integer).ProviderFlags = TProviderFlag::pfInKey;
        data.DefineField(QStringLiteral("NOM"), TFieldType::String, 50).ProviderFlags = {};
        data.DefineField(QStringLiteral("PRENOM"), TFieldType::String, 50).ProviderFlags = {};
        data.DefineField(QStringLiteral("BADGE"), TFieldType::Integer).ProviderFlags = {};
        for (const char* amount : {"SOLDE_ANTERIEUR", "PAYE", "CONSOMME"})
            data.DefineField(QLatin1String(amount), TFieldType::FMTBcd, 2, 15).ProviderFlags = TProviderFlag::pfInUpdate;
        data.DefineField(QStringLiteral("SService"), TFieldType::String, 20).ProviderFlags = {};
        data.DefineField(QStringLiteral("Trimestre"), TFieldType::Integer).ProviderFlags = {};
        data.DefineField(QStringLiteral("annee"), TFieldType::Integer).ProviderFlags = {};
        data.DefineField(QStringLiteral("servicedes"), TFieldType::String, 20).ProviderFlags = {};
    }
    using TKind = TRecordStore::TColumnKind;
    TRowLoader loader(data.PersistentFieldDefs());
    TRecordStore& store = loader.Store();
    store.Reset({TKind::Int32, TKind::Text, TKind::Text, TKind::Int32, TKind::Int64, TKind::Int64, TKind::Int64, TKind::Text, TKind::Int32,
                 TKind::Int32, TKind::Text});
    const auto text = [&](std::uint32_t row, int column, const QString& value) {
        const QByteArray bytes = Win1252::Encode(value);
        store.SetText(row, column, std::string_view(bytes.constData(), size_t(bytes.size())));
    };
    for (const TWallet& w : wallets) {
        const std::uint32_t row = store.AppendRow();
        store.SetInt32(row, IdField, w.Id);
        text(row, NomField, w.Nom);
        text(row, PrenomField, w.Prenom);
        if (w.Badge.isValid())
            store.SetInt32(row, BadgeField, w.Badge.toInt());
        for (int a = 0; a < 3; ++a)
            if (w.Amounts[size_t(a)])
                store.SetInt64(row, SoldeField + a, *w.Amounts[size_t(a)]);
        text(row, SServiceField, w.SousService);
        store.SetInt32(row, TrimestreField, w.Trimestre);
        store.SetInt32(row, AnneeField, w.Annee);
        text(row, ServiceField, w.Service);
    }
    data.AdoptRows(loader);
}

/// Sets one field of wallet `id` through the edit buffer and posts it, as the grid does.
inline void Correct(TClientDataSet& data, qint32 id, int field, const QVariant& value)
{
    if (!data.Locate(QStringLiteral("ID"), id, {}))
        qFatal("no wallet %d", id);
    data.Edit();
    data.Fields(field).SetValue(value);
    data.Post();
}

inline QVariant Cents(qint64 cents)
{
    return QVariant::fromValue(TBcd(cents, 2));
}

} // namespace WalletsInMemory

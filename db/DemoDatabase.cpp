/*
 * Builds demonstration databases. CreateWithSchema creates the database and runs the schema script
 * embedded in the program; RunScript splits that script into statements and executes them. Fill
 * then writes reference rows, individuals and their quarterly wallets with IDs starting from 1,
 * all in one transaction, and afterwards restarts the identity columns. Fill's generator is
 * defined here, so a given seed and size produce the same rows on every machine.
 */
#include "db/DemoDatabase.h"

#include "common/Globals.h"
#include "platform/values/Bcd.h"
#include "platform/sql/DatabaseError.h"
#include "platform/sql/SQLConnection.h"
#include "platform/sql/Statement.h"

#include <QFile>
#include <QScopeGuard>
#include <QRegularExpression>
#include <QStringList>
#include <QVariant>
#include <limits>
#include <vector>

namespace {

// A small generator of our own: the same numbers for the same seed on every machine.
class TRandom {
public:
    // The seed is multiplied in 32 bits and then added to a 64-bit constant. The sum can never
    // wrap to zero, so every seed, 0 included, starts from a non-zero state; a zero state would
    // stay zero under the xorshift steps.
    explicit TRandom(std::uint32_t seed) : FState(seed * 2654435761u + 0x9E3779B97F4A7C15ull) {}
    std::uint32_t Next()
    {
        // A 64-bit xorshift step; the caller gets the upper 32 bits of the new state.
        FState ^= FState << 13;
        FState ^= FState >> 7;
        FState ^= FState << 17;
        return std::uint32_t(FState >> 32);
    }
    // Returns a value in 0..n-1 for a positive n, for example 0..3 for Below(4).
    int Below(int n) { return int(Next() % std::uint32_t(n)); }
    // Below(100) gives 0..99, so Chance(12) is true for 12 of the 100 possible values.
    bool Chance(int percent) { return Below(100) < percent; }
    template <typename T>
    const T& Pick(const std::vector<T>& items) { return items[size_t(Below(int(items.size())))]; }

private:
    std::uint64_t FState;
};

const std::vector<QString> Surnames = {
    QStringLiteral("MARTIN"), QStringLiteral("BERNARD"), QStringLiteral("THOMAS"), QStringLiteral("PETIT"),
    QStringLiteral("ROBERT"), QStringLiteral("RICHARD"), QStringLiteral("DURAND"), QStringLiteral("DUBOIS"),
    QStringLiteral("MOREAU"), QStringLiteral("LAURENT"), QStringLiteral("SIMON"), QStringLiteral("MICHEL"),
    QStringLiteral("LEFÈVRE"), QStringLiteral("LEROY"), QStringLiteral("ROUX"), QStringLiteral("DAVID"),
    QStringLiteral("BERTRAND"), QStringLiteral("MOREL"), QStringLiteral("FOURNIER"), QStringLiteral("GIRARD"),
    QStringLiteral("BONNET"), QStringLiteral("DUPONT"), QStringLiteral("LAMBERT"), QStringLiteral("FONTAINE"),
    QStringLiteral("ROUSSEAU"), QStringLiteral("VINCENT"), QStringLiteral("MÜLLER"), QStringLiteral("LEFEBVRE"),
    QStringLiteral("FAURE"), QStringLiteral("ANDRÉ"), QStringLiteral("MERCIER"), QStringLiteral("BLANC"),
    QStringLiteral("GUÉRIN"), QStringLiteral("BOYER"), QStringLiteral("GARNIER"), QStringLiteral("CHEVALIER"),
    QStringLiteral("FRANÇOIS"), QStringLiteral("LEGRAND"), QStringLiteral("GAUTHIER"), QStringLiteral("GARCIA"),
    QStringLiteral("PERRIN"), QStringLiteral("ROBIN"), QStringLiteral("CLÉMENT"), QStringLiteral("MORIN"),
    QStringLiteral("NICOLAS"), QStringLiteral("HENRY"), QStringLiteral("ROUSSEL"), QStringLiteral("MATHIEU"),
    QStringLiteral("L'HÔTE"), QStringLiteral("D'ARCY"), QStringLiteral("DE LA TOUR"), QStringLiteral("N'DIAYE"),
    QStringLiteral("BÉNARD"), QStringLiteral("CŒURDEROY"), QStringLiteral("LÉGER"), QStringLiteral("PRÉVOST"),
};

// Surnames of a large list, made of syllables so that few are alike.
const std::vector<QString> Syllables = {
    QStringLiteral("MAR"), QStringLiteral("TIN"), QStringLiteral("BER"), QStringLiteral("NARD"), QStringLiteral("DU"),
    QStringLiteral("BOIS"), QStringLiteral("LE"), QStringLiteral("FÈ"), QStringLiteral("VRE"), QStringLiteral("MO"),
    QStringLiteral("REAU"), QStringLiteral("LAU"), QStringLiteral("RENT"), QStringLiteral("SI"), QStringLiteral("MON"),
    QStringLiteral("GIR"), QStringLiteral("ARD"), QStringLiteral("FOUR"), QStringLiteral("NIER"), QStringLiteral("ROUS"),
    QStringLiteral("SEAU"), QStringLiteral("CHE"), QStringLiteral("VA"), QStringLiteral("LIER"), QStringLiteral("GUÉ"),
    QStringLiteral("RIN"), QStringLiteral("BÉ"), QStringLiteral("RY"), QStringLiteral("ÉMÉ"), QStringLiteral("ROY"),
    QStringLiteral("PER"), QStringLiteral("CLÉ"), QStringLiteral("MENT"), QStringLiteral("NO"), QStringLiteral("ËL"),
    QStringLiteral("DA"), QStringLiteral("VID"), QStringLiteral("BLANC"), QStringLiteral("FAU"), QStringLiteral("RE"),
    QStringLiteral("MÜL"), QStringLiteral("LER"), QStringLiteral("ŒUF"),
};

// About 4 in 100 names get an "L'" or "D'" prefix, followed by two or three syllables, for example
// "MAR", "TIN", "ROY" giving "MARTINROY".
QString ComposedSurname(TRandom& random)
{
    QString name;
    if (random.Chance(4))
        name = random.Chance(50) ? QStringLiteral("L'") : QStringLiteral("D'");
    const int parts = 2 + random.Below(2);
    for (int i = 0; i < parts; ++i)
        name += random.Pick(Syllables);
    return name;
}

const std::vector<QString> FirstNames = {
    QStringLiteral("Éloïse"), QStringLiteral("Chloé"), QStringLiteral("Noël"), QStringLiteral("Zoé"),
    QStringLiteral("Jérôme"), QStringLiteral("François"), QStringLiteral("Gaëlle"), QStringLiteral("Anaïs"),
    QStringLiteral("Léa"), QStringLiteral("Hugo"), QStringLiteral("Lucas"), QStringLiteral("Emma"),
    QStringLiteral("Jules"), QStringLiteral("Inès"), QStringLiteral("Louis"), QStringLiteral("Camille"),
    QStringLiteral("Théo"), QStringLiteral("Manon"), QStringLiteral("Raphaël"), QStringLiteral("Sarah"),
    QStringLiteral("Maël"), QStringLiteral("Clémence"), QStringLiteral("Benoît"), QStringLiteral("Hélène"),
    QStringLiteral("Aurélien"), QStringLiteral("Agathe"), QStringLiteral("Joël"), QStringLiteral("Maëlys"),
    QStringLiteral("Jean-Marc"), QStringLiteral("Anne-Sophie"), QStringLiteral("Cécile"), QStringLiteral("Loïc"),
};

const std::vector<QString> Establishments = {
    QStringLiteral("Collège Jean-Jaurès"), QStringLiteral("Lycée Émile-Zola"), QStringLiteral("École élémentaire Les Tilleuls"),
};
const std::vector<QString> Divisions = {
    QStringLiteral("6ème A"), QStringLiteral("6ème B"), QStringLiteral("5ème A"), QStringLiteral("5ème B"),
    QStringLiteral("4ème A"), QStringLiteral("4ème B"), QStringLiteral("3ème A"), QStringLiteral("3ème B"),
    QStringLiteral("2nde 1"), QStringLiteral("2nde 2"), QStringLiteral("1ère S"), QStringLiteral("1ère ES"),
    QStringLiteral("Terminale S"), QStringLiteral("Terminale L"), QStringLiteral("CM1"), QStringLiteral("CM2"),
};
const std::vector<QString> Regimes = {
    QStringLiteral("Demi-pensionnaire"), QStringLiteral("Externe"), QStringLiteral("Interne"), QStringLiteral("Demi-pension 4 jours"),
};

// service code, percentage of individuals who have it
const std::vector<std::pair<int, int>> Services = {{1, 100}, {2, 45}, {5, 30}, {7, 20}};

// Binds the values by position from 0 and executes once. It is used for the few single rows; the
// loops keep their prepared statements instead.
void Insert(TTransaction& transaction, const QString& sql, const QVariantList& values)
{
    TStatement statement(transaction, sql);
    for (int i = 0; i < values.size(); ++i)
        statement.SetParam(i, values[i]);
    statement.Execute();
}

// Draws 0 to maxEuros*100 cents. Seventy percent are cut down to the ten cents (1237 becomes
// 1230). When allowed, one in ten is negated. The cents become a TBcd of scale 2, so every amount
// has two decimals.
TBcd Amount(TRandom& random, int maxEuros, bool negativeAllowed)
{
    std::int64_t cents = std::int64_t(random.Below(maxEuros * 100 + 1));
    // most amounts are round to the ten cents, as prices are
    if (random.Chance(70))
        cents -= cents % 10;
    if (negativeAllowed && random.Chance(10))
        cents = -cents;
    return TBcd(cents, 2);
}

} // namespace

namespace DemoDatabase {

// Reads the schema from the program's Qt resources as UTF-8; EDatabaseError when the resource is
// absent.
QString SchemaText()
{
    QFile file(QStringLiteral(":/db/schema.sql"));
    if (!file.open(QIODevice::ReadOnly))
        throw EDatabaseError(QStringLiteral("Le schéma de la base de données est absent du programme"));
    return QString::fromUtf8(file.readAll());
}

// Splits an isql-style script on its current terminator, dropping comments, then runs each
// statement.
void RunScript(TSQLConnection& connection, const QString& script)
{
    QStringList statements;
    QString terminator = QStringLiteral(";");
    QString current;
    const int n = int(script.size());
    for (int i = 0; i < n;) {
        const QChar c = script[i];
        // Skips to the newline without consuming it, so the newline still separates the tokens
        // around the comment.
        if (c == u'-' && i + 1 < n && script[i + 1] == u'-') {
            while (i < n && script[i] != u'\n')
                ++i;
            continue;
        }
        if (c == u'/' && i + 1 < n && script[i + 1] == u'*') {
            // An unclosed block comment swallows the rest of the script.
            const int end = int(script.indexOf(QStringLiteral("*/"), i + 2));
            i = end < 0 ? n : end + 2;
            continue;
        }
        // A quoted literal is copied whole, quotes included, so a terminator or comment marker
        // inside it does not split the text. A doubled quote works too: 'it''s' is copied as 'it'
        // then 's', which rebuilds the same text.
        if (c == u'\'' || c == u'"') {
            const int start = i++;
            while (i < n && script[i] != c)
                ++i;
            current += script.mid(start, ++i - start);
            continue;
        }
        if (script.mid(i, terminator.size()) == terminator) {
            const QString statement = current.trimmed();
            current.clear();
            i += int(terminator.size());
            static const QRegularExpression setTerm(QStringLiteral("^set\\s+term\\s+(\\S+)$"), QRegularExpression::CaseInsensitiveOption);
            // "set term ^ ;" arrives here as "set term ^" and makes ^ the terminator. "set term ;
            // ^", ended by ^, restores ;. These statements only change the splitter and are never
            // executed.
            if (const auto m = setTerm.match(statement); m.hasMatch())
                terminator = m.captured(1);
            else if (!statement.isEmpty())
                statements.append(statement);
            continue;
        }
        current += c;
        ++i;
    }
    // A last statement without a terminator still runs.
    if (!current.trimmed().isEmpty())
        statements.append(current.trimmed());

    // Each statement commits in its own transaction. A failing one throws, and the statements
    // before it stay committed.
    for (const QString& sql : statements) {
        TTransaction transaction(connection);
        TStatement statement(transaction, sql);
        statement.Execute();
        transaction.Commit();
    }
}

void CreateWithSchema(TSQLConnection& connection)
{
    connection.CreateDatabase();
    connection.Open();
    // The connection is closed on failure as well, then the error is rethrown.
    try {
        RunScript(connection, SchemaText());
    } catch (...) {
        connection.Close();
        throw;
    }
    connection.Close();
}

// Returns the number of wallets written.
std::int64_t Fill(TSQLConnection& connection, TSize size, std::uint32_t seed)
{
    TRandom random(seed);
    connection.Open();
    // The guard is declared before the transaction, so the transaction is destroyed before the
    // connection closes, on return or on an exception.
    const auto closeLater = qScopeGuard([&connection] { connection.Close(); });
    TTransaction transaction(connection);

    // ServiceNames is indexed by the service code itself, so codes 1, 2, 5 and 7 must be valid
    // indexes into it.
    for (const auto& [code, percent] : Services)
        Insert(transaction, QStringLiteral("insert into SERVICE (ID, DESIGNATION) values (?, ?)"), {code, ServiceNames[size_t(code)]});
    for (int code = 1; code <= 2; ++code)
        Insert(transaction, QStringLiteral("insert into SOUS_SERVICE (ID, DESIGNATION) values (?, ?)"), {code, SubServiceNames[size_t(code)]});
    Insert(transaction, QStringLiteral("insert into STATUT (ID, DESIGNATION) values (1, 'Elève')"), {});
    Insert(transaction, QStringLiteral("insert into STATUT (ID, DESIGNATION) values (2, 'Commensal')"), {});
    const auto fillReference = [&](const QString& table, const std::vector<QString>& names) {
        TStatement insert(transaction, QStringLiteral("insert into %1 (ID, DESIGNATION) values (?, ?)").arg(table));
        for (size_t i = 0; i < names.size(); ++i) {
            insert.SetParam(0, int(i + 1));
            insert.SetParam(1, names[i]);
            insert.Execute();
        }
    };
    fillReference(QStringLiteral("ETABLISSEMENT"), Establishments);
    fillReference(QStringLiteral("DIVISION"), Divisions);
    fillReference(QStringLiteral("REGIME"), Regimes);

    // Tests makes 12 individuals, School 1500, Individuals 100000 without wallets. Benchmark has
    // no individual limit and stops instead at 1,000,000 wallets.
    const int individuals = size == TSize::Tests ? 12
        : size == TSize::School                  ? 1500
        : size == TSize::Individuals             ? 100000
                                                 : std::numeric_limits<int>::max();
    const std::int64_t walletLimit = size == TSize::Benchmark ? 1000000 : std::numeric_limits<std::int64_t>::max();
    const bool withWallets = size != TSize::Individuals;

    TStatement individual(transaction, QStringLiteral(
        "insert into INDIVIDU (ID, NOM, PRENOM, BADGE, STATUT, ETABLISSEMENT, DIVISION, REGIME) values (?, ?, ?, ?, ?, ?, ?, ?)"));
    TStatement wallet(transaction, QStringLiteral(
        "insert into PORTE_MONNAIE (INDIVIDU, SERVICE, SOUS_SERVICE, ANNEE, TRIMESTRE, SOLDE_ANTERIEUR, PAYE, CONSOMME) "
        "values (?, ?, ?, ?, ?, ?, ?, ?)"));
    std::int64_t wallets = 0;
    int individualsMade = 0;
    // The wallet check ends the loop in Benchmark mode. individualsMade keeps the last ID written,
    // for the identity restart.
    for (int id = 1; id <= individuals && wallets < walletLimit; ++id) {
        individualsMade = id;
        // the small base used by tests has a diner in every five individuals, whatever the seed
        const bool pupil = !random.Chance(12) && !(size == TSize::Tests && id % 5 == 0);
        individual.SetParam(0, id);
        individual.SetParam(1, size == TSize::Individuals ? ComposedSurname(random) : random.Pick(Surnames));
        individual.SetParam(2, random.Pick(FirstNames));
        // About 95 in 100 get badge 10000+id, for example 10007 for ID 7; the rest get a null
        // badge.
        individual.SetParam(3, random.Chance(95) ? QVariant(10000 + id) : QVariant());
        individual.SetParam(4, pupil ? 1 : 2);
        individual.SetParam(5, random.Chance(97) ? QVariant(1 + random.Below(int(Establishments.size()))) : QVariant());
        // Only pupils may have a division, and only 92 percent of them do.
        individual.SetParam(6, pupil && random.Chance(92) ? QVariant(1 + random.Below(int(Divisions.size()))) : QVariant());
        individual.SetParam(7, random.Chance(90) ? QVariant(1 + random.Below(int(Regimes.size()))) : QVariant());
        individual.Execute();
        if (!withWallets)
            continue;

        // an individual attends a few consecutive years
        const int span = 1 + random.Below(4);
        const int first = 2000 + random.Below(10 - span + 1);
        for (const auto& [service, percent] : Services) {
            // Service 1 has 100 percent, so every individual gets its wallets.
            if (!random.Chance(percent))
                continue;
            // The sub-service is 1 for 70 percent of service-1 individuals and 20 percent of the
            // others; all of one individual's years share it.
            const int subService = random.Chance(service == 1 ? 70 : 20) ? 1 : 2;
            for (int year = first; year < first + span; ++year) {
                // Checking the limit per term stops Benchmark at exactly walletLimit rows.
                for (int term = 1; term <= 3 && wallets < walletLimit; ++term) {
                    wallet.SetParam(0, id);
                    wallet.SetParam(1, service);
                    wallet.SetParam(2, subService);
                    wallet.SetParam(3, year);
                    wallet.SetParam(4, term);
                    // Only the previous balance may be negative. PAYE is null in 8 percent of
                    // wallets.
                    wallet.SetParam(5, QVariant::fromValue(Amount(random, 40, true)));
                    wallet.SetParam(6, random.Chance(8) ? QVariant() : QVariant::fromValue(Amount(random, 250, false)));
                    wallet.SetParam(7, QVariant::fromValue(Amount(random, 250, false)));
                    wallet.Execute();
                    ++wallets;
                }
            }
        }
    }
    transaction.Commit();

    // identities go on after the rows given here
    const std::vector<std::pair<QString, std::int64_t>> restarts = {
        {QStringLiteral("ETABLISSEMENT"), std::int64_t(Establishments.size())},
        {QStringLiteral("DIVISION"), std::int64_t(Divisions.size())},
        {QStringLiteral("REGIME"), std::int64_t(Regimes.size())},
        {QStringLiteral("INDIVIDU"), std::int64_t(individualsMade)},
    };
    // The identity changes run after the data commit, each in its own transaction. Only the three
    // list-filled tables and INDIVIDU are restarted.
    for (const auto& [table, last] : restarts) {
        TTransaction ddl(connection);
        TStatement restart(ddl, QStringLiteral("alter table %1 alter column ID restart with %2").arg(table).arg(last));
        restart.Execute();
        ddl.Commit();
    }
    return wallets;
}

} // namespace DemoDatabase

#pragma once

#include <QString>
#include <cstdint>

class TSQLConnection;

/// Databases for the demo, the tests and the benchmarks: the schema of db/schema.sql and
/// data in the suite's words, the same for the same seed.
namespace DemoDatabase {

enum class TSize {
    Tests,     ///< a dozen individuals
    School,    ///< a school of about 1,500 individuals
    Benchmark, ///< 1,000,000 wallets
    Individuals, ///< 100,000 individuals of varied names, without wallets: the search list
};

/// The text of db/schema.sql, as built into the program.
QString SchemaText();
/// Runs a script of statements separated by ';' (or by the terminator of a "set term"),
/// each in its own transaction, as the connection's account.
void RunScript(TSQLConnection& connection, const QString& script);
/// Creates the database the connection names (its account must be allowed to) and runs the
/// schema in it.
void CreateWithSchema(TSQLConnection& connection);
/// Fills reference tables, individuals and wallets. Returns the number of wallets.
std::int64_t Fill(TSQLConnection& connection, TSize size, std::uint32_t seed = 1);

} // namespace DemoDatabase

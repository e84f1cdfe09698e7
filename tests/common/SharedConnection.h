#pragma once

#include "common/Globals.h"
#include "platform/sql/SQLConnection.h"
#include "testsupport/TestDatabase.h"

#include <memory>

/// A connection of the application's account to a test database, in the process-wide slot
/// that the windows and self-wiring datasets use, as the start-up puts it there. The slot is
/// cleared, then the connection and the database dropped, when the fixture ends.
class TSharedConnection {
public:
    explicit TSharedConnection(std::unique_ptr<TTestDatabase> database)
        : FDatabase(std::move(database)), FConnection(FDatabase->Connect())
    {
        Share();
    }
    ~TSharedConnection()
    {
        if (SharedSQLConnection == FConnection.get())
            SharedSQLConnection = nullptr;
    }
    TSharedConnection(const TSharedConnection&) = delete;
    TSharedConnection& operator=(const TSharedConnection&) = delete;

    /// Puts the connection in the slot again (after a test emptied it).
    void Share() const { SharedSQLConnection = FConnection.get(); }
    TSQLConnection& Connection() const { return *FConnection; }
    const TTestDatabase& Database() const { return *FDatabase; }

private:
    std::unique_ptr<TTestDatabase> FDatabase;
    std::unique_ptr<TSQLConnection> FConnection;
};

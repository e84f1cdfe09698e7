#pragma once

#include <QString>
#include <QTemporaryDir>
#include <QtTest>

#include "platform/widgets/Application.h"

/// A fresh suite prefix (registry files, drive folders) in a temporary folder, in force while
/// the object lives. The database engine keeps the process-wide prefix that TERVANE_TEST_MAIN
/// sets up, whatever prefix a test chooses afterwards.
class TTestPrefix {
public:
    TTestPrefix();
    ~TTestPrefix();
    QString Path() const { return FDir.path(); }
    /// The local file that a Windows path (C:\...) of the suite stands for.
    QString Local(const QString& windowsPath) const;

private:
    QTemporaryDir FDir;
    QString FPrevious;
};

namespace TestEnvironment {
/// Points the program at a temporary prefix for the whole test process; called by
/// TERVANE_TEST_MAIN before any test runs.
void Init();
/// The process-wide temporary folder.
QString ProcessDir();
/// The exit code of a test program whose test functions gave `exitCode`: a failure as well
/// when an exception reached the application object's last safety net, since a handler
/// somewhere let it through instead of catching it at its own boundary.
int Finish(int exitCode);
}

/// main() of a test program: the application object of the program (so that the default
/// error handler is the real one), message boxes recorded instead of shown, a temporary
/// prefix, then the test class; the run fails if the application's safety net caught anything.
#define TERVANE_TEST_MAIN(TestClass)                                   \
    int main(int argc, char** argv)                                    \
    {                                                                  \
        TApplication app(argc, argv);                                  \
        TestEnvironment::Init();                                       \
        TestClass test;                                                \
        return TestEnvironment::Finish(QTest::qExec(&test, argc, argv)); \
    }

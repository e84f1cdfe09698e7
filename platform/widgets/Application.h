#pragma once

#include <QApplication>
#include <exception>

/// The application object and its error display: an error is shown once in a message box
/// and the window stays as it was. Handlers reach the display through ErrorGuard at their own
/// boundary; `notify()` only catches what a handler forgot, as a last safety net.
class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    /// Shows an error the way the default handler does (start-up failures use it too).
    static void ShowException(const std::exception& error);
    static void ShowException(const QString& message, const QString& detail = {});
    /// Shows the exception being handled; only inside a catch block. Never throws.
    static void ShowCurrentException() noexcept;

    /// How many exceptions `notify()` has caught since the program started. Each one is a
    /// handler that let an error out instead of catching it at its own boundary; the test
    /// programs fail when it is not 0.
    static int SafetyNetCount();
};

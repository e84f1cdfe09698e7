#pragma once

#include <QApplication>
#include <exception>

/// The application object. An exception that escapes an event handler is shown once in a
/// message box and the window stays as it was: the default error handler of every window.
class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    /// Shows an error the way the default handler does (start-up failures use it too).
    static void ShowException(const std::exception& error);
    static void ShowException(const QString& message);
};

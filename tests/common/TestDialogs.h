#pragma once

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <type_traits>

/// Runs `action` on the modal dialog (of class T) once its modal run has started, then closes
/// it with -1 if the action left it open, so that a fault cannot hang the test. The dialog may
/// come after other work that turns the event loop (a commit off the GUI thread); none within
/// half a minute fails the test.
template <typename T = QDialog>
void WhenModal(std::function<void(std::type_identity_t<T>*)> action)
{
    auto* poll = new QTimer;
    const QDeadlineTimer deadline(30000);
    QObject::connect(poll, &QTimer::timeout, [poll, action, deadline] {
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!dialog && !deadline.hasExpired())
            return;
        poll->stop();
        poll->deleteLater();
        QVERIFY2(dialog, "no modal dialog of the expected class");
        action(dialog);
        if (dialog->isVisible())
            QTimer::singleShot(0, dialog, [dialog] { dialog->QDialog::done(-1); });
    });
    poll->start(5);
}

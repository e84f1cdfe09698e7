#pragma once

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <type_traits>

/// Runs `action` on the modal dialog (of class T) once its modal run has started, then closes
/// it with -1 if the action left it open, so that a fault cannot hang the test. No such dialog
/// fails the test.
template <typename T = QDialog>
void WhenModal(std::function<void(std::type_identity_t<T>*)> action)
{
    QTimer::singleShot(0, [action] {
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        QVERIFY2(dialog, "no modal dialog of the expected class");
        action(dialog);
        if (dialog->isVisible())
            QTimer::singleShot(0, dialog, [dialog] { dialog->QDialog::done(-1); });
    });
}

/*
 * Shows the platform's message boxes and its save-file dialog with French button labels, or, while
 * the shared scripted answers are active, shows nothing. In scripted mode each call records its
 * text in the optional Shown list and returns the scripted answer. Every box asks Record first, so
 * one setting of Scripted() drives all of them.
 */
#include "platform/widgets/Dialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {

// The suite's name titles its message boxes.
QString Title()
{
    return QStringLiteral("Tervane");
}

// Returns false outside scripted mode and leaves answer untouched; when Shown is null, texts are
// answered but not kept.
bool Record(const QString& text, bool* answer)
{
    Dialogs::TScriptedAnswers& s = Dialogs::Scripted();
    if (!s.Active)
        return false;
    if (s.Shown)
        s.Shown->append(text);
    *answer = s.Answer;
    return true;
}

} // namespace

namespace Dialogs {

TScriptedAnswers& Scripted()
{
    // One instance for the whole process, built on first use.
    static TScriptedAnswers scripted;
    return scripted;
}

bool RecordIfScripted(const QString& text)
{
    bool ignored = false;
    return Record(text, &ignored);
}

bool Confirm(QWidget* parent, const QString& text)
{
    bool answer = false;
    if (Record(text, &answer))
        return answer;
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirmation"), text, QMessageBox::Ok | QMessageBox::Cancel, parent);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("Annuler"));
    box.setDefaultButton(QMessageBox::Ok);
    return box.exec() == QMessageBox::Ok;
}

bool AskYesNo(QWidget* parent, const QString& text)
{
    bool answer = false;
    if (Record(text, &answer))
        return answer;
    QMessageBox box(QMessageBox::Question, Title(), text, QMessageBox::Yes | QMessageBox::No, parent);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("Oui"));
    box.button(QMessageBox::No)->setText(QStringLiteral("Non"));
    // Non is the default button, so pressing Enter answers no.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

QString WithDetail(const QString& text, const QString& detail)
{
    return detail.isEmpty() ? text : text + QStringLiteral("\n\nDétail : ") + detail;
}

void Error(QWidget* parent, const QString& text, const QString& detail)
{
    bool ignored = false;
    // Scripted mode records the text and detail joined as WithDetail joins them; the real box
    // keeps the detail in its expandable part.
    if (Record(WithDetail(text, detail), &ignored))
        return;
    QMessageBox box(QMessageBox::Critical, Title(), text, QMessageBox::Ok, parent);
    if (!detail.isEmpty())
        box.setDetailedText(detail);
    box.exec();
}

void Information(QWidget* parent, const QString& text)
{
    bool ignored = false;
    if (Record(text, &ignored))
        return;
    QMessageBox box(QMessageBox::Information, Title(), text, QMessageBox::Ok, parent);
    box.exec();
}

QString AskSaveFileName(QWidget* parent, const QString& title, const QString& suggested, const QString& filter)
{
    TScriptedAnswers& s = Scripted();
    if (s.Active) {
        if (s.Shown)
            s.Shown->append(title);
        // A false scripted answer gives an empty name, as a cancelled dialog does; otherwise it
        // gives FileName, or the suggestion when FileName is empty.
        return s.Answer ? (s.FileName.isEmpty() ? suggested : s.FileName) : QString();
    }
    return QFileDialog::getSaveFileName(parent, title, suggested, filter);
}

} // namespace Dialogs

#pragma once

#include <QDialog>
#include <QString>
#include <memory>

class QLabel;
class QPushButton;
class TSkinLabel;

namespace Ui {
class TShowMessageForm;
}

/// The suite's modal message box: one text and "OK". Texts of up to 300 characters show in
/// the skin label; longer ones in the panel, the window widening (and growing) with them
/// within 380..600 × 190..400. Sizes are those of the window itself; the operator cannot
/// resize it. Esc does nothing: there is no cancel button.
class TShowMessageForm : public QDialog {
    Q_OBJECT
public:
    explicit TShowMessageForm(QWidget* parent = nullptr);
    ~TShowMessageForm() override;

    static constexpr int MinWidth = 380;
    static constexpr int MaxWidth = 600;
    static constexpr int MinHeight = 190;
    static constexpr int MaxHeight = 400;
    /// Longest text the skin label shows.
    static constexpr int LabelTextLimit = 300;

    /// Stores the text and lays the window out for it.
    void SetMessageText(const QString& Text);
    const QString& MessageText() const { return FMessageText; }

    /// Sets the window's size within its limits; "OK" keeps its distance to the bottom edge.
    void SetWindowSize(int Width, int Height);

    TSkinLabel* SkinLabel1;
    QLabel* Panel1;
    QPushButton* BtnOK;

public slots:
    void FormShow();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::unique_ptr<Ui::TShowMessageForm> ui;
    QString FMessageText;
    int FButtonBottomGap = 0;
};

/// The dialog ShowSuiteMessage shows for `Text`, laid out and not yet shown.
std::unique_ptr<TShowMessageForm> CreateSuiteMessageForm(const QString& Text);

/// Shows `Text` modally in the suite's message box and returns when it closes. While the
/// platform's boxes are scripted (Dialogs::Scripted()), the text is recorded instead.
void ShowSuiteMessage(const QString& Text);

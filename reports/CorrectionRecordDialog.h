#pragma once

#include <QDate>
#include <QDialog>

class QDateEdit;
class QPushButton;

/// « Bordereau des corrections… » : the period whose corrections go on paper, today by
/// default, and where they go: print preview or PDF file. Accepted with the choice made.
class TCorrectionRecordDialog : public QDialog {
    Q_OBJECT
public:
    enum class TOutput { Preview, Pdf };

    explicit TCorrectionRecordDialog(QWidget* parent = nullptr);

    QDate First() const;
    QDate Last() const;
    TOutput Output() const { return FOutput; }

    QDateEdit* FirstEdit;
    QDateEdit* LastEdit;
    QPushButton* PreviewButton;
    QPushButton* PdfButton;
    QPushButton* CloseButton;

private:
    TOutput FOutput = TOutput::Preview;
};

/// Where the record's corrections come from and who edits it.
struct TCorrectionRecordSource {
    /// The journal's folder (a Windows path of the suite or a local path).
    QString JournalFolder;
    /// The database whose corrections are recorded; empty: every one.
    QString Database;
    QString WorkstationUser;
    /// Where « Enregistrer en PDF » starts (a local folder).
    QString PdfFolder;
};

/// The whole of « Bordereau des corrections… » : asks the period, reads the journal, and shows
/// the print preview or writes the PDF file the operator names. Raises Exception when the
/// journal or the file cannot be read or written.
void ShowCorrectionRecord(QWidget* parent, const TCorrectionRecordSource& source);

#pragma once

#include <memory>
#include <QDialog>
#include <QString>
#include <exception>

class QFrame;
class QGroupBox;
class QKeyEvent;
class QLineEdit;
class QPushButton;
class TDataSource;
class TDBGrid;
class TQRVClientDataSet;
class TQRVDatasetComboBox;
class TSkinLabel;

namespace Ui {
class TFormSearchIndivGrid;
}

/// The individual chosen in the search dialog; Id 0 means none.
struct TIndivInfo {
    qint32 Id = 0;
    QString Nom;
    QString Prenom;
    qint32 Badge = 0;
};

/// Runs the search dialog modally and gives back the individual the operator validated, or
/// an empty record when the search was cancelled or validated on an empty list. `DataSet`,
/// when given, is the list shown (the dialog does not own it); null lets the dialog query
/// every individual itself. Errors of the database reach the caller; the dialog is freed in
/// every case.
void SearchIndividual(TQRVClientDataSet* DataSet, TIndivInfo& Info);

/// Empties the record: Id 0, no name, badge 0.
void ClearIndivInfo(TIndivInfo& Info);

/// The modal dialog in which the operator picks one individual: jump by surname prefix or
/// badge, narrow with four combo boxes (in memory), sort by clicking a column title.
/// Modal results: 1 validated, 2 cancelled (button "Aucun", Esc, close box).
class TFormSearchIndivGrid : public QDialog {
    Q_OBJECT
public:
    static constexpr int mrOk = 1;
    static constexpr int mrCancel = 2;

    /// `DataSet` becomes the list shown before the creation handler runs.
    explicit TFormSearchIndivGrid(TQRVClientDataSet* DataSet = nullptr, QWidget* parent = nullptr);
    ~TFormSearchIndivGrid() override;

    /// The statements of the five lists.
    static QString DivisionSQL();
    static QString RegimeSQL();
    static QString EtablissementSQL();
    static QString StatutSQL();
    static QString IndividuSQL();

    TDBGrid* DBGrid1;
    TDataSource* ListIndividuDS;
    QFrame* Corps;
    TSkinLabel* SkinLabel17;
    QGroupBox* GroupBox1;
    TSkinLabel* SkinLabel33;
    QLineEdit* BadgeTedit;
    TSkinLabel* SkinLabel32;
    QLineEdit* NomTedit;
    TSkinLabel* SkinLabel4;
    QGroupBox* GroupBox2;
    TSkinLabel* SkinLabel7;
    TQRVDatasetComboBox* divisionCombo;
    TSkinLabel* SkinLabel6;
    TQRVDatasetComboBox* regimeCombo;
    TSkinLabel* SkinLabel5;
    TQRVDatasetComboBox* StatutCombo;
    TSkinLabel* SkinLabel1;
    TQRVDatasetComboBox* EtabCombo;
    QPushButton* Ajouter;
    QPushButton* Annuler;
    QPushButton* Valider;

    TQRVClientDataSet* IndividuList() const { return FIndividuList; }
    TQRVClientDataSet* DivisionList() const { return FDivisionList; }
    TQRVClientDataSet* RegimeList() const { return FRegimeList; }
    TQRVClientDataSet* EtabList() const { return FEtabList; }
    TQRVClientDataSet* StatutList() const { return FStatutList; }
    const QString& LastSearchField() const { return FLastSearchField; }
    bool BadgeFound() const { return FBadgeFound; }
    qint32 SelectedId() const { return FSelectedId; }
    const QString& FilterText() const { return FFilterText; }
    /// Whether the last validation left the list on the row that was highlighted; false
    /// when it was validated on an empty list.
    bool RowValidated() const { return FRowValidated; }
    /// What made the showing fail, if anything; SearchIndividual raises it again.
    std::exception_ptr ShowError() const { return FShowError; }
    /// Whether validation switched the hourglass on; SearchIndividual puts the cursor back.
    bool HourglassShown() const { return FHourglassShown; }

public slots:
    void FormCreate();
    void FormShow();
    void FormClose();
    void FormKeyDown(QKeyEvent* Key);
    void ValiderClick();
    void AnnulerClick();
    void ApplyFilter();
    /// Delete in a combo box returns it to its blank entry.
    void CBKeyDown(TQRVDatasetComboBox* Combo, QKeyEvent* Key);
    void NomTeditChange();
    void BadgeTeditChange();
    void DBGrid1TitleClick(const QString& FieldName);
    /// F5: the list in the order of its statement, queried again; the filter stays.
    void ReloadList();

    /// The close box and every other way out without validation end with 2.
    void reject() override;
    void done(int r) override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<Ui::TFormSearchIndivGrid> ui;
    TQRVClientDataSet* FDivisionList = nullptr;
    TQRVClientDataSet* FRegimeList = nullptr;
    TQRVClientDataSet* FEtabList = nullptr;
    TQRVClientDataSet* FIndividuList = nullptr;
    TQRVClientDataSet* FStatutList = nullptr;
    QString FLastSearchField;
    bool FBadgeFound = false;
    qint32 FSelectedId = 0;
    QString FFilterText;
    bool FRowValidated = false;
    bool FHourglassShown = false;
    std::exception_ptr FShowError;
};

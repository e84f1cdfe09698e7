#pragma once

#include "ui_SearchIndivGridUnit.h"

#include <QDialog>
#include <QString>
#include <exception>

class QKeyEvent;
class TDataSource;
class TQRVClientDataSet;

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
/// every individual itself. The hourglass shows while the dialog is built and its lists load.
/// Errors of the database reach the caller; the dialog is freed in every case.
void SearchIndividual(TQRVClientDataSet* DataSet, TIndivInfo& Info);

/// Empties the record: Id 0, no name, badge 0.
void ClearIndivInfo(TIndivInfo& Info);

/// The modal dialog in which the operator picks one individual: jump by surname prefix or
/// badge, narrow with four combo boxes (in memory), sort by clicking a column title.
/// Modal results: 1 validated, 2 cancelled (button "Aucun", Esc, close box).
/// The designed components (DBGrid1, Corps, the edits, the four combo boxes, the buttons and
/// their labels) are members under their layout names.
class TFormSearchIndivGrid : public QDialog, public Ui::TFormSearchIndivGrid {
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

    TDataSource* ListIndividuDS;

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

/*
 * Holds a guarded pointer to one dataset for controls to share and emits DataSetChanged only when
 * a different dataset is set; the pointer reads null once the dataset is destroyed.
 */
#pragma once

#include <QObject>
#include <QPointer>

#include "platform/dataset/ClientDataSet.h"

/// Connects a dataset to the controls that show it.
class TDataSource : public QObject {
    Q_OBJECT
public:
    explicit TDataSource(QObject* owner = nullptr) : QObject(owner) {}

    TClientDataSet* DataSet() const { return FDataSet; }
    void SetDataSet(TClientDataSet* dataSet)
    {
        if (FDataSet != dataSet) {
            FDataSet = dataSet;
            emit DataSetChanged();
        }
    }

signals:
    void DataSetChanged();

private:
    QPointer<TClientDataSet> FDataSet;
};

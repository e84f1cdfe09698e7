#pragma once

#include <QFont>
#include <QLabel>
#include <QString>

/// The skin label: a static text shown in its own font. Windows only ever write its
/// caption at run time; the rest comes from their stored layouts (use stdset="0" there, the
/// properties being set through the meta-object).
class TSkinLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(QFont Font READ Font WRITE SetFont)
    Q_PROPERTY(int Alignment READ Alignment WRITE SetAlignment)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
public:
    explicit TSkinLabel(QWidget* parent = nullptr);

    QString Caption() const { return text(); }
    /// Shows at once; the text is never read as markup.
    void SetCaption(const QString& Value);

    QFont Font() const { return font(); }
    void SetFont(const QFont& Value) { setFont(Value); }

    /// 1 centres the text; any other value puts it on the left. Always from the top.
    int Alignment() const { return FAlignment; }
    void SetAlignment(int Value);

    bool Enabled() const { return isEnabled(); }
    void SetEnabled(bool Value) { setEnabled(Value); }

private:
    int FAlignment = 0;
};

#include "skin/ACTIVESKINLib_TLB.h"

TSkinLabel::TSkinLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    // message texts run over several lines; one-word captions are unaffected
    setWordWrap(true);
    SetAlignment(0);
}

void TSkinLabel::SetCaption(const QString& Value)
{
    setText(Value);
}

void TSkinLabel::SetAlignment(int Value)
{
    FAlignment = Value;
    setAlignment(Qt::AlignTop | (Value == 1 ? Qt::AlignHCenter : Qt::AlignLeft));
}

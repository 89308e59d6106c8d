#pragma once
// A one-line caption on a band, as wide as its text unless AutoSize is
// switched off (then it keeps its box and is aligned in it).
#include "platform/report/Texts.h"

namespace report {

class TppLabel : public TppText
{
    Q_OBJECT
public:
    explicit TppLabel(TppBand *band);

    QString Caption;
    QString Text() const override { return Caption; }
};

} // namespace report

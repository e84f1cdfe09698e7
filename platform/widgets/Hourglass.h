#pragma once

/// The application-wide hourglass, the one mechanism behind every busy cursor of the program.
/// It is a state, not a count: showing it twice needs one Hide.
namespace Hourglass {
bool Shown();
/// Shows the hourglass; `repaint` lets the windowing system process what is pending, so that
/// the new cursor shows before a long call starts.
void Show(bool repaint = false);
void Hide();
}

/// The hourglass for the length of a blocking call; the cursor comes back however the call
/// ends, unless the hourglass was already shown by someone else.
class TBusyCursor {
public:
    TBusyCursor() : FWasShown(Hourglass::Shown()) { Hourglass::Show(); }
    ~TBusyCursor()
    {
        if (!FWasShown)
            Hourglass::Hide();
    }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;

private:
    bool FWasShown;
};

#pragma once
// While one of these lives, the platform's hard-error pop-ups are off, so
// that a query of a drive that may hold no medium asks nobody to insert
// one. The last one to go switches them on again, on every path out of its
// scope: scopes may nest, and both threads may hold one at once, without
// one of them switching the pop-ups on under the other or leaving them off.

class HardErrorPopupsOff {
  public:
    HardErrorPopupsOff();
    ~HardErrorPopupsOff();
    HardErrorPopupsOff(const HardErrorPopupsOff&) = delete;
    HardErrorPopupsOff& operator=(const HardErrorPopupsOff&) = delete;
};

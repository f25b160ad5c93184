#pragma once
// The end of a session (SIGTERM, SIGHUP) or Ctrl-C in the terminal that
// started the wizard: the running work is cancelled the way Cancel cancels
// it, so that what it staged is removed, and the program ends.

namespace seqloom {

class Main;

// From now on SIGTERM, SIGHUP and SIGINT close `window` without asking: its
// workers stop (an export waiting for the cancel question stops too), and
// the event loops end with 128 + the signal's number.
void quitOnSignals(Main& window);

}  // namespace seqloom

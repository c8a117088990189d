// A dialog that holds what the user typed and keeps it, as its OK would,
// when the desktop ends the program; any other dialog open then is
// cancelled.
#pragma once

class KeepsWorkAtEnd {
 public:
  virtual ~KeepsWorkAtEnd() = default;
  // Keeps what the dialog holds and ends it. A dialog still open after it
  // (what it holds could not be kept) is cancelled.
  virtual void KeepAtEnd() = 0;
};

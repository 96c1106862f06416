#pragma once
// The message shown while a call to the server is long: after a short wait, a small frame over the middle of the
// window with the waiting text and the wait cursor, painted again while the call goes on, gone when it ends.
// Nothing else of the program runs meanwhile (no input, timer or queued work), so no second call starts from
// inside the wait; the frame is a child of the window, which is on screen already, so it paints at once.
#include <QPointer>

#include <chrono>

class QLabel;
class QWidget;

class TWaitMessage {
 public:
  static constexpr std::chrono::milliseconds Delay{500};

  TWaitMessage();
  ~TWaitMessage();
  TWaitMessage(const TWaitMessage&) = delete;
  TWaitMessage& operator=(const TWaitMessage&) = delete;

  // A call has waited this long so far (called again and again while it waits).
  void Waited(std::chrono::milliseconds Waited);
  // The call is over.
  void Ended();
  // The frame while it is shown, else nullptr.
  QWidget* Shown() const;

 private:
  QPointer<QLabel> FLabel;
  bool FCursor = false;
};

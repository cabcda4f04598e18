// The plain stream backend, for runs without a terminal (a script, a cron job, a pipe): what the
// program writes goes out as UTF-8 text lines with no escape codes, keys are the bytes of stdin.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/clock.h"
#include "platform/console/backends.h"
#include "platform/console/keys.h"
#include "platform/cp437.h"
#include "platform/program.h"

namespace platform {
namespace {

// Output is written at least this often, so a long quiet run does not hold it back forever.
constexpr size_t kOutHighWater = 64 * 1024;

// One screen row as text: 80 characters, code page 437 as Unicode, NUL as a space.
using RowText = std::u32string;

RowText ReadRow(const uint8_t* cells, int row) {
  RowText text(kScreenCols, U' ');
  const uint8_t* cell = cells + (row - 1) * kScreenCols * 2;
  for (int c = 0; c < kScreenCols; ++c, cell += 2)
    text[c] = cell[0] == 0 ? U' ' : Cp437ToUnicode(cell[0]);
  return text;
}

size_t TrimmedEnd(const RowText& text, size_t from, size_t to) {
  while (to > from && text[to - 1] == U' ') --to;
  return to;
}

bool Blank(uint8_t ch) {
  return ch == ' ' || ch == 0;
}

// Output comes in two ways.
//
// Lines: while the program only writes one character after another (no cursor move yet), the
// written characters themselves make the lines: LF ends one, BS takes back one not sent yet.
//
// Screen rows: from the first cursor move on (GotoXY, ClrScr, Window), text lands wherever the
// program puts it, so a row of the screen is the unit. Writing only marks the row; at each Flush
// the marked rows go out in screen order, each as the whole row read from screen memory. A row
// that reads as it did when last sent is not sent again, so a redrawn screen gives only what
// changed. The cursor row goes out up to the cursor without its line end (the prompt); what
// follows on that row later (the echoed answer) continues the line, and marked rows below it wait
// until that line ends. Text is taken before a scroll, a clear, a later write or a straight change
// of screen memory would move or wipe it unsent.
class StreamBackend final : public ConsoleBackend, private ConsoleObserver {
 public:
  StreamBackend(int inFd, int outFd, bool quietEnd)
      : in_(inFd),
        out_(outFd),
        keys_(KeyDecoder::Options{KeyDecoder::Charset::kUtf8, false, true}),
        quietEnd_(quietEnd) {
    for (RowText& r : shown_) r.assign(kScreenCols, U' ');
  }

  void Present(const uint8_t* cells, int cursorCol, int cursorRow) override;
  void Wrote(uint8_t ch) override;
  ConsoleObserver* Observer() override { return this; }
  bool ReadInput(int64_t timeoutMs, std::deque<uint8_t>& out) override;
  bool InputEnded() const override { return ended_ && keysAhead_.empty() && !quietEnd_; }
  void Shutdown() override;

 private:
  // The observer's part: what the program writes and where, turned into lines.
  void Attach(const uint8_t* cells) override { cells_ = cells; }
  void WroteAt(uint8_t ch, int col, int row) override;
  void ClearingEol(int col, int right, int row) override;
  void Scrolling(int left, int top, int right, int bottom) override;
  void Clearing(int left, int top, int right, int bottom) override;
  void Moved() override;

  struct Row {
    bool dirty = false;               // written or cleared since it was last sent
    uint64_t since = 0;               // when it became dirty (the write count then)
    bool ended = false;               // a line feed was written on it (an empty line counts)
    std::bitset<kScreenCols> unsent;  // cells written with text since the row was last sent
    bool held = false;                // taken at a Flush below an open prompt line, not sent yet
    bool heldEnded = false;
    RowText heldText;
  };

  // Lines.
  void EndLine();
  void FlushPartial();
  // Screen rows.
  bool Valid(int row) const { return screen_ && cells_ && row >= 1 && row <= kScreenRows; }
  RowText Text(int row) const { return ReadRow(fromShadow_ ? shadow_ : cells_, row); }
  void CatchDirectWrites();
  void Absorb();
  void Pending(int left, int top, int right, int bottom) { pending_ = {left, top, right, bottom}; }
  void Mark(Row& r) {
    if (!r.dirty) r.since = ++writes_;
    r.dirty = true;
  }
  // The cells of a row where writing would lose text unsent: any cell of a finished line or of
  // an answer typed on the prompt line; the first character of a row whose text was written, from
  // that character on, since the row was last sent (a message that the next one replaces). A
  // write further along such a row (a title over a frame's edge, a value changed) loses nothing
  // worth a line: the row goes out as it ends.
  std::bitset<kScreenCols> Unsent(int row) const {
    const Row& r = rows_[row - 1];
    std::bitset<kScreenCols> cells;
    if (!r.dirty) return cells;
    if (r.ended || row == openRow_) return cells.set();
    const uint8_t* cell = cells_ + (row - 1) * kScreenCols * 2;
    for (size_t c = 0; c < kScreenCols; ++c, cell += 2)
      if (!Blank(cell[0])) {
        if (r.unsent.test(c)) cells.set(c);
        break;
      }
    return cells;
  }
  void SendRow(int row, const RowText& text, int upTo = 0, int next = 0);
  void SendRow(int row) { SendRow(row, Text(row)); }
  void HoldRow(int row);
  void SendHeld(int row);
  void SendAll();
  void SendLost(int row, const RowText& text);
  void CloseOpenLine(int next = 0);
  void FinishOpenLine(int next = 0);
  void RedrawFilledPicture();

  void Append(const RowText& text, size_t from, size_t to);
  void WriteOut();
  bool ReadSome(std::deque<uint8_t>& out);
  bool TakeKey(std::deque<uint8_t>& out);

  int in_, out_;
  KeyDecoder keys_;
  std::string buf_;  // output waiting for write()
  bool outClosed_ = false;
  bool ended_ = false;
  bool quietEnd_ = false;          // the end of input is no more keys, not an ESC
  std::deque<uint8_t> keysAhead_;  // keys read from the input and not handed over yet

  std::u32string pend_;  // characters of the current line not written yet
  int cols_ = 0;         // characters on the current line, written or not

  bool screen_ = false;                // screen rows from here on
  const uint8_t* cells_ = nullptr;     // the console's screen memory
  int cursorCol_ = 0, cursorRow_ = 0;  // where the last Present left the cursor
  Row rows_[kScreenRows];
  RowText shown_[kScreenRows];  // each row as the output last showed it
  int openRow_ = 0;             // the row whose line was sent without its line end
  size_t openLen_ = 0;          // how much of that row was sent
  std::string openRest_;        // the rest of that row when it was sent, as UTF-8
  // The screen as the console's own writing, clearing and scrolling left it. Screen memory can
  // also change straight (a box closed by copying back what was under it); what such a change
  // would take away unsent is sent as this shows it.
  uint8_t shadow_[kScreenBytes] = {};
  // The cells the console is about to change by the call just reported (left, top, right,
  // bottom); they are taken into the shadow at the next call.
  struct Rect {
    int left = 0, top = 0, right = -1, bottom = -1;
  } pending_;
  int pendingAttr_ = -1;     // the attribute byte of the cell just written
  bool fromShadow_ = false;  // rows are read from the shadow (while sending what it holds)
  uint64_t writes_ = 0;      // rows marked so far, to tell which was written first
  int runRow_ = 0;           // the row being written since the last cursor move
  std::bitset<kScreenCols> runGuard_;  // its cells that writing over would lose unsent
  RowText runText_;                    // that row as it was before the writing began
};

void StreamBackend::Wrote(uint8_t ch) {
  if (screen_) return;
  switch (ch) {
    case 7:  // no bell in a text stream
    case 13:
      return;
    case 10:
      EndLine();
      return;
    case 8:
      // A character already sent out (a prompt shown before a wait) stays as it is.
      if (!pend_.empty()) pend_.pop_back();
      if (cols_ > 0) --cols_;
      return;
    default:
      break;
  }
  if (cols_ >= kScreenCols) EndLine();  // wraps where the screen would
  pend_ += ch == 0 ? U' ' : Cp437ToUnicode(ch);
  ++cols_;
  if (buf_.size() > kOutHighWater) WriteOut();
}

void StreamBackend::WroteAt(uint8_t ch, int col, int row) {
  if (!Valid(row) || col < 1 || col > kScreenCols) return;
  Absorb();
  Row& state = rows_[row - 1];
  if (ch == 7 || ch == 8 || ch == 13) return;
  if (ch == 10) {
    Mark(state);
    state.ended = true;
    return;
  }
  // Text that the program writes over before it was sent (a run-time error under an exit
  // procedure's own line, a question put over the typed answer, a progress message under the
  // next question): what was written before it, then the row as it stood before the new writing
  // began, go out first, so that text is not lost. Blanking text out (a rub-out) loses nothing,
  // nor does writing over what the same run wrote.
  if (row != runRow_) {
    runRow_ = row;
    runGuard_ = Unsent(row);
    if (runGuard_.any()) runText_ = Text(row);
  }
  if (runGuard_.test(static_cast<size_t>(col - 1)) && !Blank(ch)) {
    const uint8_t old = cells_[((row - 1) * kScreenCols + (col - 1)) * 2];
    if (!Blank(old) && old != ch) {
      SendLost(row, runText_);
      runGuard_.reset();
    }
  }
  Mark(state);
  if (!Blank(ch)) state.unsent.set(static_cast<size_t>(col - 1));
  // The character is known now; its colour is taken at the next call (a straight change of the
  // memory before then must not pass for the console's own writing).
  const int at = ((row - 1) * kScreenCols + (col - 1)) * 2;
  shadow_[at] = ch;
  pendingAttr_ = at + 1;
}

void StreamBackend::Absorb() {
  if (pendingAttr_ >= 0) shadow_[pendingAttr_] = cells_[pendingAttr_];
  pendingAttr_ = -1;
  const Rect p = pending_;
  pending_ = Rect{};
  if (p.left < 1 || p.top < 1 || p.right > kScreenCols || p.bottom > kScreenRows ||
      p.right < p.left)
    return;
  for (int r = p.top; r <= p.bottom; ++r) {
    const int at = ((r - 1) * kScreenCols + (p.left - 1)) * 2;
    std::memcpy(shadow_ + at, cells_ + at, static_cast<size_t>(p.right - p.left + 1) * 2);
  }
}

void StreamBackend::CatchDirectWrites() {
  if (!screen_ || !cells_) return;
  Absorb();
  if (std::memcmp(cells_, shadow_, sizeof shadow_) == 0) return;
  bool lost = false;
  for (int r = 0; r < kScreenRows; ++r)
    for (int c = 0; c < kScreenCols; ++c) {
      const int i = (r * kScreenCols + c) * 2;
      if (cells_[i] == shadow_[i]) continue;
      if (rows_[r].dirty && !Blank(shadow_[i])) lost = true;
    }
  if (lost) {
    fromShadow_ = true;
    SendAll();
    fromShadow_ = false;
  }
  std::memcpy(shadow_, cells_, sizeof shadow_);
}

void StreamBackend::ClearingEol(int col, int right, int row) {
  if (!Valid(row)) return;
  CatchDirectWrites();
  // Text written there and not sent yet (a progress message cleared for the next one) goes out
  // first; clearing the old end of a field just rewritten loses nothing unsent.
  Row& state = rows_[row - 1];
  for (int c = col; c <= right; ++c)
    if (state.unsent.test(static_cast<size_t>(c - 1))) {
      SendAll();
      break;
    }
  for (int c = col; c <= right; ++c) state.unsent.reset(static_cast<size_t>(c - 1));
  Mark(state);
  runRow_ = 0;
  Pending(col, row, right, row);
}

void StreamBackend::Moved() {
  runRow_ = 0;
  if (screen_) {
    CatchDirectWrites();
    return;
  }
  if (cells_) std::memcpy(shadow_, cells_, sizeof shadow_);
  if (cols_ > 0) EndLine();
  pend_.clear();
  cols_ = 0;
  screen_ = true;
}

void StreamBackend::EndLine() {
  size_t n = pend_.size();
  while (n > 0 && pend_[n - 1] == U' ') --n;
  for (size_t i = 0; i < n; ++i) AppendUtf8(buf_, pend_[i]);
  buf_ += '\n';
  pend_.clear();
  cols_ = 0;
}

// Sends the unfinished line (a prompt) without its trailing spaces; they follow if more text
// comes on the same line. (Screen rows send theirs at every Flush.)
void StreamBackend::FlushPartial() {
  if (!screen_) {
    size_t n = pend_.size();
    while (n > 0 && pend_[n - 1] == U' ') --n;
    for (size_t i = 0; i < n; ++i) AppendUtf8(buf_, pend_[i]);
    pend_.erase(0, n);
  }
  WriteOut();
}

void StreamBackend::Append(const RowText& text, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i) AppendUtf8(buf_, text[i]);
}

// Ends the open line. The rows held below it follow: those above `next`, the row about to be
// sent, when that lies further down; all of them otherwise.
void StreamBackend::FinishOpenLine(int next) {
  const int open = openRow_;
  buf_ += '\n';
  openRow_ = 0;
  openLen_ = 0;
  openRest_.clear();
  const int last = next > open ? next - 1 : kScreenRows;
  for (int r = open + 1; r <= last; ++r) SendHeld(r);
}

// Ends the line left open at a prompt because other output comes: the rest of its row (what
// stands right of the answer, a frame's side) completes it.
void StreamBackend::CloseOpenLine(int next) {
  if (openRow_ == 0) return;
  RowText& shown = shown_[openRow_ - 1];
  const RowText text = Text(openRow_);
  if (text.compare(0, openLen_, shown, 0, openLen_) == 0) {
    Append(text, openLen_, TrimmedEnd(text, openLen_, text.size()));
    shown = text;
    rows_[openRow_ - 1].dirty = rows_[openRow_ - 1].ended = false;
    rows_[openRow_ - 1].unsent.reset();
  } else {
    buf_ += openRest_;  // the row changed under it (a box closed): the rest as it was shown
  }
  FinishOpenLine(next);
}

// Sends a row (as text) and ends its line. A prompt (upTo > 0) is sent only up to the cursor
// column and its line stays open: the answer typed there continues it.
void StreamBackend::SendRow(int row, const RowText& text, int upTo, int next) {
  Row& state = rows_[row - 1];
  RowText& shown = shown_[row - 1];
  const bool lineEnd = upTo <= 0;
  const size_t limit = lineEnd ? text.size() : std::min(text.size(), static_cast<size_t>(upTo));
  const size_t n = TrimmedEnd(text, 0, limit);
  bool sent = false;  // this row's text went out just now
  if (openRow_ == row && n >= openLen_ && text.compare(0, openLen_, shown, 0, openLen_) == 0) {
    Append(text, openLen_, n);  // more on the line already begun
    openLen_ = n;
    sent = true;
  } else if (n > 0 && (openRow_ == row || text != shown)) {
    CloseOpenLine(row);  // a new line (on the open row: its start changed)
    Append(text, 0, n);
    openRow_ = row;
    openLen_ = n;
    sent = true;
  } else if (n == 0 && lineEnd && state.ended) {
    CloseOpenLine(row);
    buf_ += '\n';  // an empty line the program wrote
  } else if (!lineEnd) {
    return;  // nothing new before the cursor: the row waits as it is
  }
  if (lineEnd) {
    if (openRow_ == row && sent)
      FinishOpenLine(next);
    else if (openRow_ == row)
      CloseOpenLine(next);  // the row was cleared under the line
    shown = text;
    state.dirty = state.ended = false;
    state.unsent.reset();
  } else {
    shown.replace(0, limit, text, 0, limit);  // the rest is still to be sent
    for (size_t c = 0; c < limit; ++c) state.unsent.reset(c);
    openRest_.clear();
    for (size_t i = n; i < TrimmedEnd(text, n, text.size()); ++i) AppendUtf8(openRest_, text[i]);
  }
}

// A row below an open prompt line is taken as it stands now (the screen may change under it
// later without a write, as when a box is closed) and sent in its place at a later Flush.
void StreamBackend::HoldRow(int row) {
  Row& state = rows_[row - 1];
  state.heldText = Text(row);
  state.heldEnded = state.ended;
  state.held = true;
  state.dirty = state.ended = false;
  state.unsent.reset();
}

void StreamBackend::SendHeld(int row) {
  Row& state = rows_[row - 1];
  if (!state.held) return;
  state.held = false;
  if (state.dirty) return;  // written again since: the new text goes out instead
  RowText& shown = shown_[row - 1];
  const RowText& text = state.heldText;
  const size_t n = TrimmedEnd(text, 0, text.size());
  if (n > 0 ? text != shown : state.heldEnded) {
    CloseOpenLine(row);
    Append(text, 0, n);
    buf_ += '\n';
  }
  shown = text;
}

// Sends everything waiting, in screen order, and ends the open line; the line already begun goes
// first, so that it goes on where it was left.
void StreamBackend::SendAll() {
  RedrawFilledPicture();
  if (openRow_ != 0 && rows_[openRow_ - 1].dirty) SendRow(openRow_);
  for (int r = 1; r <= kScreenRows; ++r) {
    SendHeld(r);
    if (rows_[r - 1].dirty) SendRow(r);
  }
  CloseOpenLine();
  if (buf_.size() > kOutHighWater) WriteOut();
}

// Sends everything waiting when row `row`, whose text as it stood before is `text`, is about to
// be written over: the rows written before it (in screen order, the line already begun first),
// then that row as `text`, then the rows written after it, so that the output keeps the order in
// which the text appeared.
void StreamBackend::SendLost(int row, const RowText& text) {
  const uint64_t lostSince = rows_[row - 1].since;
  const auto before = [&](int r) { return rows_[r - 1].dirty && rows_[r - 1].since < lostSince; };
  if (openRow_ != 0 && before(openRow_)) SendRow(openRow_);
  for (int r = 1; r <= kScreenRows; ++r) {
    SendHeld(r);
    if (before(r)) SendRow(r);
  }
  SendRow(row, text);
  for (int r = 1; r <= kScreenRows; ++r)
    if (rows_[r - 1].dirty) SendRow(r);
  CloseOpenLine();
  if (buf_.size() > kOutHighWater) WriteOut();
}

// A picture filled in step by step (a logo drawn into a frame already shown, with pauses in
// between): when every row written since the last Flush that the output showed before only adds
// text where it showed blanks, the block of shown rows around them goes out again whole, so that
// the reader sees the picture as it stands rather than its new pieces below it. A row whose text
// was overwritten (a value changed, a prompt answered) keeps the usual way: only what changed
// goes out.
void StreamBackend::RedrawFilledPicture() {
  if (!screen_ || !cells_ || openRow_ != 0) return;
  const auto blank = [](const RowText& t) { return TrimmedEnd(t, 0, t.size()) == 0; };
  int top = 0, bottom = 0;
  for (int r = 1; r <= kScreenRows; ++r) {
    const Row& state = rows_[r - 1];
    if (state.held) return;
    if (!state.dirty) continue;
    const RowText& shown = shown_[r - 1];
    const RowText text = Text(r);
    if (blank(shown)) continue;  // a new row goes out in its place anyway
    if (text == shown) return;
    for (int c = 0; c < kScreenCols; ++c)
      if (text[c] != shown[c] && shown[c] != U' ') return;
    if (top == 0) top = r;
    bottom = r;
  }
  if (top == 0) return;
  while (top > 1 && !blank(shown_[top - 2])) --top;
  while (bottom < kScreenRows && !blank(shown_[bottom])) ++bottom;
  for (int r = top; r <= bottom; ++r) {
    shown_[r - 1].assign(kScreenCols, U' ');  // so that the row is sent again as it stands
    Mark(rows_[r - 1]);
  }
}

// What the screen shows when the program flushes it: the marked rows above the cursor, then the
// cursor row up to the cursor, its line left open for the answer. Marked rows below the cursor
// are held while that line is open and come in their place at a later Flush.
void StreamBackend::Present(const uint8_t* cells, int cursorCol, int cursorRow) {
  if (cells) cells_ = cells;
  cursorCol_ = cursorCol;
  cursorRow_ = cursorRow;
  runRow_ = 0;
  CatchDirectWrites();
  RedrawFilledPicture();
  if (!Valid(cursorRow)) {
    if (screen_ && cells_) SendAll();
    WriteOut();
    return;
  }
  if (openRow_ != 0 && openRow_ != cursorRow && rows_[openRow_ - 1].dirty)
    SendRow(openRow_, Text(openRow_), 0, cursorRow);
  for (int r = 1; r < cursorRow; ++r) {
    SendHeld(r);
    if (rows_[r - 1].dirty) SendRow(r);
  }
  if (openRow_ != cursorRow) SendHeld(cursorRow);
  if (rows_[cursorRow - 1].dirty && cursorCol > 1)
    SendRow(cursorRow, Text(cursorRow), cursorCol - 1);
  const bool open = openRow_ == cursorRow;
  for (int r = cursorRow; r <= kScreenRows; ++r) {
    if (r == cursorRow && open) continue;
    if (open) {
      if (rows_[r - 1].dirty) HoldRow(r);
    } else {
      SendHeld(r);
      if (rows_[r - 1].dirty) SendRow(r);
    }
  }
  WriteOut();
}

void StreamBackend::Scrolling(int left, int top, int right, int bottom) {
  if (!screen_ || !cells_) return;
  CatchDirectWrites();
  SendAll();
  // What the output showed moves up with the screen.
  const size_t from = static_cast<size_t>(left - 1), width = static_cast<size_t>(right - left + 1);
  for (int r = top; r < bottom; ++r) shown_[r - 1].replace(from, width, shown_[r], from, width);
  shown_[bottom - 1].replace(from, width, width, U' ');
  Pending(left, top, right, bottom);
  runRow_ = 0;
  if (buf_.size() > kOutHighWater) WriteOut();
}

void StreamBackend::Clearing(int left, int top, int right, int bottom) {
  if (!screen_ || !cells_) return;
  CatchDirectWrites();
  const size_t from = static_cast<size_t>(left - 1), to = static_cast<size_t>(right);
  // Rows whose written text the clear would wipe go out first; a row whose part in the window is
  // blank (a frame's sides) waits for what comes inside it.
  const auto wiped = [&](int r) {
    const Row& state = rows_[r - 1];
    if (state.held) return true;
    if (!state.dirty) return false;
    return state.ended || TrimmedEnd(Text(r), from, to) > from;
  };
  bool lose = openRow_ >= top && openRow_ <= bottom;
  for (int r = top; r <= bottom && !lose; ++r) lose = wiped(r);
  if (lose) {
    RedrawFilledPicture();
    if (openRow_ != 0 && rows_[openRow_ - 1].dirty) SendRow(openRow_);
    for (int r = top; r <= bottom; ++r) {
      if (!wiped(r)) continue;
      SendHeld(r);
      if (rows_[r - 1].dirty) SendRow(r);
    }
    if (openRow_ >= top && openRow_ <= bottom) CloseOpenLine();
  }
  for (int r = top; r <= bottom; ++r) {
    shown_[r - 1].replace(from, to - from, to - from, U' ');
    for (size_t c = from; c < to; ++c) rows_[r - 1].unsent.reset(c);
  }
  Pending(left, top, right, bottom);
  runRow_ = 0;
  if (buf_.size() > kOutHighWater) WriteOut();
}

void StreamBackend::Shutdown() {
  if (screen_ && cells_) {
    CatchDirectWrites();
    SendAll();
  } else if (cols_ > 0) {
    EndLine();
  }
  WriteOut();
}

void StreamBackend::WriteOut() {
  if (outClosed_) {
    buf_.clear();
    return;
  }
  size_t done = 0;
  while (done < buf_.size()) {
    const ssize_t w = write(out_, buf_.data() + done, buf_.size() - done);
    if (w > 0) {
      done += static_cast<size_t>(w);
    } else if (w < 0 && errno == EINTR) {
      continue;
    } else if (w < 0 && errno == EAGAIN) {
      struct pollfd p = {out_, POLLOUT, 0};
      poll(&p, 1, 1000);
    } else {
      outClosed_ = true;  // the reader went away: the program runs on without output
      break;
    }
  }
  buf_.clear();
}

bool StreamBackend::ReadSome(std::deque<uint8_t>& out) {
  char buf[4096];
  const ssize_t n = read(in_, buf, sizeof buf);
  if (n > 0) {
    keys_.Feed(std::string_view(buf, static_cast<size_t>(n)), out);
    return true;
  }
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return false;
  ended_ = true;  // end of input, or input that cannot be read
  return false;
}

bool StreamBackend::TakeKey(std::deque<uint8_t>& out) {
  if (keysAhead_.empty()) return false;
  const size_t n = keysAhead_.front() == 0 && keysAhead_.size() >= 2 ? 2 : 1;  // 0 + scan code
  for (size_t i = 0; i < n; ++i) {
    out.push_back(keysAhead_.front());
    keysAhead_.pop_front();
  }
  return true;
}

bool StreamBackend::ReadInput(int64_t timeoutMs, std::deque<uint8_t>& out) {
  // A script's keys are handed over one at a time, and only when the program waits for a key.
  // A mere look (no wait), such as the flush of type-ahead before a menu prompt, finds none, so
  // answers fed ahead of their prompts are kept for them instead of thrown away.
  if (timeoutMs == 0) return false;
  if (TakeKey(out)) return true;
  if (ended_) {
    if (quietEnd_) proc::WaitForWake(timeoutMs);
    return false;
  }
  Clock& clock = GetClock();
  const int64_t start = clock.MonotonicMs();
  bool shown = false;
  for (;;) {
    proc::CheckTermination();
    if (proc::Terminating()) {  // after a terminating signal nothing more is read
      ended_ = true;
      keysAhead_.clear();
      return false;
    }
    if (proc::KeyWakePending()) return false;
    int64_t left = -1;
    if (timeoutMs >= 0) {
      left = timeoutMs - (clock.MonotonicMs() - start);
      if (left < 0) left = 0;
    }
    if (!shown && left != 0 && !proc::WaitReadable(in_, 0)) {
      // About to block: whoever feeds the input must see the prompt first.
      FlushPartial();
      shown = true;
    }
    if (proc::WaitReadable(in_, left)) {
      ReadSome(keysAhead_);
      // The end of the input answers the prompt that is waiting with one ESC, so that a timed
      // question ("create one? [y/N]") does not sit out its whole wait.
      if (ended_ && !quietEnd_) keysAhead_.push_back(27);
      if (TakeKey(out)) return true;
      if (ended_) {
        // No local keys any more: the rest of the wait passes asleep, not on the ended input.
        const int64_t rest =
            timeoutMs < 0 ? -1 : std::max<int64_t>(0, timeoutMs - (clock.MonotonicMs() - start));
        proc::WaitForWake(rest);
        return false;
      }
    } else if (left == 0) {
      return false;
    }
  }
}

}  // namespace

std::unique_ptr<ConsoleBackend> MakeStreamBackend(int inFd, int outFd, bool quietEnd) {
  return std::make_unique<StreamBackend>(inFd, outFd, quietEnd);
}

}  // namespace platform

/*
 * Edits one line of text in place in a field of fixed width. Each pass of EditLine redraws the
 * field, places the cursor, waits for a key and applies it to the text; a key it has no use for
 * ends the edit and stays in LastKey for the caller. Cursor positions count from 1, and the field
 * doesn't scroll. The step functions move a number within bounds, and wrap or beep at the end.
 */
#include "ui/line_editor.hpp"

#include "platform/screen.hpp"
#include "rules/state.hpp"
#include "ui/boxes.hpp"
#include "ui/input.hpp"

namespace tolv {

namespace {

// Limits the text itself, whatever the field's width. A text longer than the field is only cut
// when shown.
constexpr size_t kMaxText = 80;

// Positions past the end of the text read as blanks, so no word starts there.
char CharAt(const std::string& text, int pos) {
  return pos >= 1 && pos <= static_cast<int>(text.size()) ? text[pos - 1] : ' ';
}

// Position 0 reads as a blank, so the first letter counts as a start: "Ann Lee" has starts at 1
// and 5.
bool WordStartsAt(const std::string& text, int pos) {
  return CharAt(text, pos - 1) == ' ' && CharAt(text, pos) != ' ';
}

int Clamp(int pos, int width) {
  return pos < 1 ? 1 : (pos > width ? width : pos);
}

}  // namespace

void EditLine(uint8_t row, uint8_t col, uint8_t width, uint8_t attr, char mode, bool trimLeft,
              bool trimRight, const std::string& initial, std::string& text, const HelpTopic& topic,
              KeyBarLayout layout) {
  text = Cut(initial, kMaxText);
  SetCursorShape(ScreenInfo.CursorUnderline);
  bool insert = false;
  int pos = 1;
  const int w = width < 1 ? 1 : width;
  bool done = false;
  while (!done) {
    SetCursorHidden(0x2000);
    ShowField(row, col, width, attr, text);
    pos = Clamp(pos, w);
    SetCursorHidden(0);
    GotoRowCol(row, static_cast<uint8_t>(col + pos - 1));
    // In demo mode a wait returns a pending key at once: a key typed or left over would repeat.
    LastKey = 0;
    WaitInput(topic, layout, true, "");
    const int len = static_cast<int>(text.size());
    switch (LastKey) {
      case key::End:
        // The place for appending. When the text fills the field, the clamp below moves the cursor
        // back onto the last character.
        pos = len + 1;
        break;
      case key::Home:
        pos = 1;
        break;
      case key::Left:
        StepDown(pos, 1, 1, w, false);
        break;
      case key::Right:
        // Stops at the last character with a beep; the place after it is reached by End or by
        // typing.
        StepUp(pos, 1, 1, len, false);
        break;
      case key::CtrlLeft:
        while (pos > 1) {
          --pos;
          if (pos == 1 || WordStartsAt(text, pos)) break;
        }
        break;
      case key::CtrlRight:
        // With no further word the cursor runs on to the end of the field.
        while (pos < w) {
          ++pos;
          if (WordStartsAt(text, pos)) break;
        }
        break;
      case key::Ins:
        insert = !insert;
        SetCursorShape(insert ? ScreenInfo.CursorHalfBlock : ScreenInfo.CursorUnderline);
        break;
      case key::Del:
        if (pos <= len) text.erase(pos - 1, 1);
        break;
      case key::Backspace:
        // Past the end of the text only the cursor moves. At position 1 it drops to 0, which the
        // clamp below corrects.
        if (pos > 1 && pos - 1 <= len) text.erase(pos - 2, 1);
        --pos;
        break;
      default:
        if (LastKey >= 32 && LastKey <= 126) {
          // This leaves the switch without ending the edit: in mode N anything but a digit is
          // ignored. Mode U turns small letters into capitals.
          if (mode == 'N' && (LastKey < '0' || LastKey > '9')) break;
          if (mode == 'U' && LastKey >= 'a' && LastKey <= 'z') LastKey = LastKey - 32;
          const char ch = static_cast<char>(LastKey);
          if (!insert && pos <= len) {
            text[pos - 1] = ch;  // overwrite: replace the character under the cursor
          } else {
            // With the cursor beyond the text the character goes right after the last one, leaving
            // no gap.
            text.insert(static_cast<size_t>(pos <= len ? pos - 1 : len), 1, ch);
            text = Cut(text, kMaxText);
          }
          ++pos;
        } else {
          // A click that gives no key ends the edit as well, with LastKey 0.
          done = true;  // the caller decides what this key means
        }
        break;
    }
    pos = Clamp(pos, w);
  }
  if (trimLeft || trimRight) text = TrimText(text, trimLeft, trimRight);
  SetCursorHidden(0x2000);
}

// The blanks after the text wipe what a longer one left behind: "Ann" in a field of 10 is followed
// by 7 of them.
void ShowField(uint8_t row, uint8_t col, uint8_t width, uint8_t attr, const std::string& text) {
  WriteAt(row, col, attr, Cut(text, width));
  if (text.size() < width) {
    FillRect(row, static_cast<uint8_t>(col + text.size()), 1,
             static_cast<uint8_t>(width - text.size()), attr, ' ');
  }
}

// Zero bytes count as blanks. The first < last bounds let a text of blanks alone shrink to an
// empty one.
std::string TrimText(const std::string& text, bool trimLeft, bool trimRight) {
  const auto blank = [](char c) { return c == ' ' || c == '\0'; };
  size_t first = 0, last = text.size();
  if (trimLeft) {
    while (first < last && blank(text[first])) ++first;
  }
  if (trimRight) {
    while (last > first && blank(text[last - 1])) --last;
  }
  return text.substr(first, last - first);
}

// A step that would pass max is not shortened: from 5 by 2 with max 6 it goes to min when
// wrapping, else stays at 5 and beeps.
void StepUp(int& pos, int step, int min, int max, bool wrap) {
  if (pos + step <= max) {
    pos += step;
  } else if (wrap) {
    pos = min;
  } else {
    Tone(220, 100);
  }
}

void StepDown(int& pos, int step, int min, int max, bool wrap) {
  if (pos - step >= min) {
    pos -= step;
  } else if (wrap) {
    pos = max;
  } else {
    Tone(220, 100);
  }
}

// An int reference can't bind to an int16_t, hence the copy; its type also picks the int version,
// so this doesn't call itself.
void StepUp(int16_t& pos, int16_t step, int16_t min, int16_t max, bool wrap) {
  int p = pos;
  StepUp(p, step, min, max, wrap);
  pos = static_cast<int16_t>(p);
}

void StepDown(int16_t& pos, int16_t step, int16_t min, int16_t max, bool wrap) {
  int p = pos;
  StepDown(p, step, min, max, wrap);
  pos = static_cast<int16_t>(p);
}

}  // namespace tolv

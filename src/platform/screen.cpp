/*
 * Writes text, colours and saved rectangles straight into the emulated video memory and drives the
 * cursor through INT 10h. DetectScreen fills the shared ScreenInfo record, which supplies the
 * column count and segment that later drawing uses to turn a row and column into a byte offset.
 * Each access to video memory builds a WriteTarget, which finds the write page and bounds the
 * offsets. The text and fill routines leave NextOffset just past their output, and WriteNext
 * carries on from there. SelectPage redirects later drawing by changing WriteSegment.
 */
#include "platform/screen.hpp"

#include <cstring>

#include "platform/console.hpp"
#include "platform/pc.hpp"

namespace tolv {

namespace {

// Works on its own copy of the registers, so a caller sees the answer only by assigning the
// result.
Registers Video(Registers r) {
  CallInterrupt(0x10, r);
  return r;
}

// Relative to the start of the write page and not clipped: at 80 columns, row 2, column 3 gives
// (80 + 2) * 2 = 164, and row 0 gives a negative offset that WriteTarget::at rejects.
int CellOffset(int row, int col) {
  return ((row - 1) * ScreenInfo.ScreenCols + (col - 1)) * 2;
}

// The write page, and whether a byte offset lies inside video memory. Callers keep their texts
// on the screen; what would fall outside the emulated memory is dropped rather than corrupting.
struct WriteTarget {
  uint8_t* base;
  long limit;
  // Merely constructing a target bumps the change counters, so build it only when video memory is
  // about to be used.
  WriteTarget() {
    Pc& pc = ThePc();
    pc.busy = true;
    ++pc.changes;
    ++pc.videoWrites;
    base = VideoAt(ScreenInfo.WriteSegment);
    // Counts to the end of all video memory, not of the page: with base at byte 4096 it is 32768 -
    // 4096 = 28672. A null base gives 0, which refuses every offset.
    limit = base ? static_cast<long>(pc.video.data() + pc.video.size() - base) : 0;
  }
  uint8_t* at(long offset) const {
    return base && offset >= 0 && offset < limit ? base + offset : nullptr;
  }
};

void Poke(const WriteTarget& t, long offset, uint8_t value) {
  if (uint8_t* p = t.at(offset)) *p = value;
}

// Stores a text cell by cell from a byte offset; NextOffset ends just past it.
void WriteText(long offset, int16_t attr, std::string_view text) {
  WriteTarget t;
  const long n = static_cast<long>(text.size());
  if (t.at(offset) && offset + 2 * n <= t.limit) {
    // All of it inside video memory: no check per byte.
    uint8_t* p = t.base + offset;
    if (attr >= 0) {
      for (long i = 0; i < n; ++i) {
        p[2 * i] = static_cast<uint8_t>(text[i]);
        p[2 * i + 1] = static_cast<uint8_t>(attr);
      }
    } else {
      for (long i = 0; i < n; ++i) p[2 * i] = static_cast<uint8_t>(text[i]);
    }
  } else {
    // Cells are tested singly here, so the part of the text that lies inside still lands.
    for (long i = 0; i < n; ++i) {
      Poke(t, offset + 2 * i, static_cast<uint8_t>(text[i]));
      if (attr >= 0) Poke(t, offset + 2 * i + 1, static_cast<uint8_t>(attr));
    }
  }
  // Advances by the full text length even when bytes were dropped. Three characters from offset 0
  // leave 6, the fourth cell.
  ScreenInfo.NextOffset = static_cast<uint16_t>(offset + 2 * n);
}

// Visits a rectangle row by row: `cells` gets a row's first cell and its count when the whole
// rectangle lies inside video memory (nearly always), `cell` each cell's byte offset otherwise.
// NextOffset ends just past its last cell, or stays at the start cell for an empty rectangle.
template <typename Cells, typename Cell>
void EachRow(uint8_t row, uint8_t col, uint8_t rows, uint8_t cols, Cells cells, Cell cell) {
  WriteTarget t;
  const long start = CellOffset(row, col);
  if (rows == 0 || cols == 0) {
    ScreenInfo.NextOffset = static_cast<uint16_t>(start);
    return;
  }
  const long stride = static_cast<long>(ScreenInfo.ScreenCols) * 2;
  const long last = start + (rows - 1) * stride + 2L * cols;  // just past the last cell
  if (t.at(start) && last <= t.limit) {
    uint8_t* p = t.base + start;
    for (int r = 0; r < rows; ++r, p += stride) cells(p, static_cast<int>(cols));
  } else {
    for (int r = 0; r < rows; ++r) {
      const long offset = start + r * stride;
      // Even when the rectangle as a whole does not fit, a row that does still takes the fast
      // route.
      if (t.at(offset) && offset + 2L * cols <= t.limit) {
        cells(t.base + offset, static_cast<int>(cols));
      } else {
        for (int c = 0; c < cols; ++c) cell(t, offset + 2L * c);
      }
    }
  }
  ScreenInfo.NextOffset =
      static_cast<uint16_t>(start + ((rows - 1) * ScreenInfo.ScreenCols + cols) * 2);
}

}  // namespace

// Starts from values implied by the video mode, then lets each adapter query refine them; done
// ends the questioning early. The cursor shapes come last because they depend on the display type
// and row count found.
void DetectScreen() {
  ScreenInfoRecord& s = ScreenInfo;
  Registers r;
  r.setAh(0x0F);
  r = Video(r);
  // Bit 7 only records that the mode was set without clearing the screen, so it is masked off
  // before the comparisons.
  s.VideoMode = r.al() & 0x7F;
  s.ScreenCols = r.ah();
  s.WritePage = r.bh();
  s.MachineId = ThePc().machineId;

  if (s.VideoMode == 7) {
    s.DisplayType = 1, s.VideoSegment = 0xB000, s.MaxPage = 0, s.SnowCheck = false;
  } else if (s.VideoMode <= 1) {
    s.DisplayType = 2, s.VideoSegment = 0xB800, s.MaxPage = 7, s.SnowCheck = false;
  } else {
    s.DisplayType = 2, s.VideoSegment = 0xB800, s.MaxPage = 3, s.SnowCheck = s.MachineId != 0xFD;
  }

  bool done = false;
  if (s.MachineId == 0xF9) {
    // PC Convertible: its LCD answers 15h; this machine has no such table.
    done = true;
  }
  if (!done) {
    // Third-party display tables (AH=30h): answered only when CX:DX comes back non-zero.
    r = Registers{};
    r.setAh(0x30);
    r = Video(r);
    if (r.cx != 0 || r.dx != 0)
      done = true;  // no table is addressable here: keep the mode's values
  }
  bool answered1A = false;
  if (!done) {
    r = Registers{};
    r.ax = 0x1A00;
    r = Video(r);
    // AL comes back as 1Ah only when the function is supported; BL is then the active display
    // code.
    if (r.al() == 0x1A) {
      s.DisplayType = r.bl();
      if (r.bl() >= 7) {
        Registers e;
        e.ax = 0x1200;
        e.setBl(0x34);
        Video(e);
        s.MaxPage = 7;
        s.SnowCheck = false;
        done = true;
      } else {
        // The type is now known, but the page count is not, so the next query still runs and must
        // leave DisplayType alone.
        answered1A = true;
      }
    }
  }
  if (!done) {
    r = Registers{};
    r.setAh(0x12);
    r.setBl(0x10);
    r = Video(r);
    // BL still holding 10h means nobody answered. Otherwise BL is the memory size code and BH
    // tells colour (0) from mono (1).
    if (r.bl() != 0x10) {
      bool inactive = false;
      if (!answered1A) {
        // Bit 3 marks the adapter as inactive, in which case the mode's own values stand.
        // Otherwise BH of 0 or 1 gives display type 4 or 5.
        if (PeekBios(bios::EgaInfo) & 0x08)
          inactive = true;
        else
          s.DisplayType = 4 + r.bh();
      }
      if (!inactive) {
        // The smallest memory size holds only four pages at 80 columns, hence a top page of 3.
        s.MaxPage = (r.bl() == 0 && s.VideoMode >= 2) ? 3 : 7;
        s.SnowCheck = false;
      }
    }
  }

  s.WriteSegment = s.VideoSegment;
  s.NextOffset = 0;
  s.ScreenRows = s.DisplayType < 4 ? 25 : PeekBios(bios::RowsMinusOne) + 1;

  s.CursorInitial = PeekBiosWord(bios::CursorShape);
  if (s.DisplayType == 1 && (s.CursorInitial & 0xFF) < 12) s.CursorInitial = 0x0B0C;

  int height = s.VideoMode == 7 ? 14 : 8;
  s.CursorUnderline = s.VideoMode == 7 ? 0x0B0C : 0x0607;
  if (s.DisplayType == 4 || s.DisplayType == 5) {
    if (s.ScreenRows == 25) {
      PokeBios(bios::EgaInfo, PeekBios(bios::EgaInfo) & ~0x01);
    } else {
      height = PeekBios(bios::CharHeight);
      s.CursorUnderline = static_cast<uint16_t>((height - 2) << 8);
      PokeBios(bios::EgaInfo, PeekBios(bios::EgaInfo) | 0x01);
    }
  }
  // Starts halfway down the cell and keeps the underline's end line: height 8 with 0607h gives
  // 0407h, height 14 with 0B0Ch gives 070Ch.
  s.CursorHalfBlock = static_cast<uint16_t>(((height / 2) << 8) | (s.CursorUnderline & 0xFF));
}

void WriteAt(uint8_t row, uint8_t col, int16_t attr, std::string_view text) {
  WriteText(CellOffset(row, col), attr, text);
}

void WriteCentred(uint8_t row, uint8_t colA, uint8_t colB, int16_t attr, std::string_view text) {
  // Centring a 4-character text in columns 1 to 80 leaves spare 76 and start 39; with 5 characters
  // the odd blank falls on the right.
  const int spare = colA + colB - 1 - static_cast<int>(text.size());
  const int start = (spare >= 0 ? spare / 2 : -((-spare + 1) / 2)) + 1;  // rounds towards -inf
  // start can drop below 1 for a long text, so it stays an int and bypasses WriteAt, whose uint8_t
  // column would wrap.
  WriteText(CellOffset(row, start), attr, text);
}

void WriteNext(int16_t attr, std::string_view text) {
  // Offset 160 at 80 columns is cell 80, so text that filled row 1 continues at row 2, column 1.
  const int cell = ScreenInfo.NextOffset / 2;
  WriteAt(static_cast<uint8_t>(cell / ScreenInfo.ScreenCols + 1),
          static_cast<uint8_t>(cell % ScreenInfo.ScreenCols + 1), attr, text);
}

void FillRect(uint8_t row, uint8_t col, uint8_t rows, uint8_t cols, int16_t attr, uint8_t ch) {
  if (attr >= 0) {
    // Whole cells, stored as one 16-bit pattern made in a register.
    const uint8_t pair[2] = {ch, static_cast<uint8_t>(attr)};
    uint16_t cell;
    // Copying the bytes keeps the character first in memory whatever the byte order of the host.
    std::memcpy(&cell, pair, 2);
    EachRow(
        row, col, rows, cols,
        [cell](uint8_t* p, int n) {
          for (int i = 0; i < n; ++i) std::memcpy(p + 2 * i, &cell, 2);
        },
        [ch, attr](const WriteTarget& t, long offset) {
          Poke(t, offset, ch);
          Poke(t, offset + 1, static_cast<uint8_t>(attr));
        });
  } else {
    EachRow(
        row, col, rows, cols,
        [ch](uint8_t* p, int n) {
          for (int i = 0; i < n; ++i) p[2 * i] = ch;
        },
        [ch](const WriteTarget& t, long offset) { Poke(t, offset, ch); });
  }
}

void PaintRect(uint8_t row, uint8_t col, uint8_t rows, uint8_t cols, int16_t attr) {
  // Nothing to paint: NextOffset and the change counters stay untouched too.
  if (attr < 0) return;
  EachRow(
      row, col, rows, cols,
      [attr](uint8_t* p, int n) {
        for (int i = 0; i < n; ++i) p[2 * i + 1] = static_cast<uint8_t>(attr);
      },
      [attr](const WriteTarget& t, long offset) {
        Poke(t, offset + 1, static_cast<uint8_t>(attr));
      });
}

// The buffer needs rows * cols * 2 bytes, 4000 for 25 by 80. Bytes outside video memory are saved
// as 0, so the layout stays as RestoreRect expects. NextOffset does not move.
void SaveRect(uint8_t row, uint8_t col, uint8_t rows, uint8_t cols, CellBuffer* buffer) {
  WriteTarget t;
  const long start = CellOffset(row, col);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const long offset = start + (static_cast<long>(r) * ScreenInfo.ScreenCols + c) * 2;
      for (int b = 0; b < 2; ++b) {
        const uint8_t* p = t.at(offset + b);
        *buffer++ = p ? *p : 0;
      }
    }
  }
}

void RestoreRect(uint8_t row, uint8_t col, uint8_t rows, uint8_t cols, const CellBuffer* buffer) {
  WriteTarget t;
  const long start = CellOffset(row, col);
  const long stride = static_cast<long>(ScreenInfo.ScreenCols) * 2;
  if (rows > 0 && cols > 0 && t.at(start) && start + (rows - 1) * stride + 2L * cols <= t.limit) {
    // All of it inside video memory: a row at a time.
    for (int r = 0; r < rows; ++r, buffer += 2 * cols)
      std::memcpy(t.base + start + r * stride, buffer, 2 * cols);
    return;
  }
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      const long offset = start + (static_cast<long>(r) * ScreenInfo.ScreenCols + c) * 2;
      // The buffer advances even when Poke drops the byte, which keeps later cells in step.
      Poke(t, offset, *buffer++);
      Poke(t, offset + 1, *buffer++);
    }
  }
}

uint8_t ReadAttrAt(uint8_t row, uint8_t col) {
  WriteTarget t;
  const uint8_t* p = t.at(CellOffset(row, col) + 1);
  return p ? *p : 0;
}

uint8_t ReadCharAt(uint8_t row, uint8_t col) {
  WriteTarget t;
  const uint8_t* p = t.at(CellOffset(row, col));
  return p ? *p : 0;
}

void SelectPage(uint8_t page) {
  if (page > ScreenInfo.MaxPage) return;
  ScreenInfo.WritePage = page;
  // A segment step is 16 bytes: with 4096-byte pages, page 1 of B800h starts at B900h.
  ScreenInfo.WriteSegment =
      static_cast<uint16_t>(ScreenInfo.VideoSegment + page * (PeekBiosWord(bios::PageSize) / 16));
}

void GotoRowCol(uint8_t row, uint8_t col) {
  Registers r;
  r.setAh(0x02);
  r.setBh(ScreenInfo.WritePage);
  // The BIOS counts from 0, row in DH and column in DL: row 2, column 3 becomes 0102h. The mask
  // stops a negative column from spilling into the row.
  r.dx = static_cast<uint16_t>(((row - 1) << 8) | ((col - 1) & 0xFF));
  CallInterrupt(0x10, r);
}

void SetCursorShape(uint16_t shape) {
  Registers r;
  r.setAh(0x01);
  r.cx = shape;
  CallInterrupt(0x10, r);
}

void SetCursorHidden(uint16_t flags) {
  // Only bits 13 and 14 change, so the scan lines survive hiding: 0607h with flags 2000h becomes
  // 2607h, and flags 0 bring 0607h back.
  const uint16_t shape = (PeekBiosWord(bios::CursorShape) & ~0x6000) | (flags & 0x6000);
  SetCursorShape(shape);
}

}  // namespace tolv

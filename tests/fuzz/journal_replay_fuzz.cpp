// libFuzzer target for a journal played back through the whole program, as every start does
// with a run left unfinished (to ask where it stopped) and --replay does with any file. Whatever
// journal the reader takes, the program runs on it headless until the journal ends or no longer
// matches, without a fault, and writes no file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game/program.hpp"
#include "hosts/journal/journal_host.hpp"
#include "platform/console.hpp"
#include "platform/pc.hpp"
#include "rules/state.hpp"
#include "session/top_ten.hpp"
#include "start/journal_seam.hpp"

using namespace tolv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  JournalReader reader;
  std::string error;
  if (!reader.open(std::vector<uint8_t>(data, data + size), error)) return 0;
  const JournalStart& s = reader.start();
  ThePc().host = nullptr;
  ResetPc(static_cast<Adapter>(s.adapter));
  ResetAllState();
  SetProgramArgs(s.args);
  PlayLevel = static_cast<ComputerLevel>(s.level);
  SetCurrentDirName(s.currentDir);
  // A replay never writes the table; were it to, the write would fail here.
  SetTopTenFilePath("/nonexistent/tolv-fuzz/ZNTOLV.SCR");
  JournalHost host(nullptr, nullptr);
  host.replay(&reader, "");
  JournalTopTenSeam seam(host);
  InstalledSeam installed(&seam);
  ThePc().host = &host;
  try {
    RunProgram();
  } catch (const HostStop&) {
  } catch (const ProgramExit&) {
  }
  ThePc().host = nullptr;
  TakeDeferredMessages();
  return 0;
}

// Micro-benchmarks of the hot paths: rendering, the ANSI display, the key
// decoder and one keystroke of field input.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <deque>
#include <string>

#include "app/program.h"
#include "console/model/ansi_display.h"
#include "console/model/keys.h"
#include "console/model/render.h"
#include "console/runtime/console.h"
#include "console/runtime/field.h"
#include "screens/title.h"
#include "support/scripted_host.h"

namespace {

using namespace appgen;

// Keys come from a list; the title screen is drawn from the built-in interpreter.
using BenchHost = appgen::testing::ScriptedHost;
BenchHost gHost;

void drawTitle() {
  unsetenv("COMSPEC");
  resetConsole(&gHost);
  runStartSequence();
}

void BM_RenderFullFrame(benchmark::State& state) {
  drawTitle();
  Renderer renderer;
  std::string out;
  for (auto _ : state) {
    renderer.shownValid = false;
    out.clear();
    renderFrame(renderer, FrameSource{&console().screen, 1, 1, false, false}, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_RenderFullFrame);

void BM_RenderMenuMove(benchmark::State& state) {
  drawTitle();
  Renderer renderer;
  std::string out;
  renderFrame(renderer, FrameSource{&console().screen, 1, 1, false, false}, out);
  constexpr Key down = extendedKey(scan::kDown), up = extendedKey(scan::kUp);
  bool goingDown = true;
  for (auto _ : state) {
    handleMenuKey(goingDown ? down : up);
    goingDown = !goingDown;
    out.clear();
    renderFrame(renderer, FrameSource{&console().screen, 1, 1, false, false}, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_RenderMenuMove);

void BM_InterpretLogo(benchmark::State& state) {
  const std::string logo = logoFileText();
  Screen screen;
  AnsiDisplay display;
  for (auto _ : state) {
    beginDisplayOutput(display, screen, 1, 1);
    feedDisplay(display, logo);
    benchmark::DoNotOptimize(screen.cells.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * logo.size()));
}
BENCHMARK(BM_InterpretLogo);

void BM_DecodeKeyBurst(benchmark::State& state) {
  std::string burst;
  for (int i = 0; i < 100; ++i) burst += "abc\x1b[A\x1b[1;5D\xc3\xa9\x1bOP\r";
  KeyDecoder decoder(true, 50);
  std::size_t keys = 0;
  for (auto _ : state) {
    decoder.feed(burst, 0);
    while (auto key = decoder.next(0)) {
      benchmark::DoNotOptimize(*key);
      ++keys;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * burst.size()));
  state.counters["keys"] =
      benchmark::Counter(static_cast<double>(keys), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeKeyBurst);

// One typed character in a field, with its frame: the work behind each keystroke.
void BM_FieldKeystroke(benchmark::State& state) {
  drawTitle();
  // A frame is rendered before each key, as the terminal does for a person typing.
  gHost.renderer.emplace();
  gHost.typedAhead = false;
  constexpr int kKeys = 50;
  for (auto _ : state) {
    gHost.script.assign(kKeys, charKey('x'));
    gHost.script.push_back(charKey(13));
    moveCursor(6, 29);
    benchmark::DoNotOptimize(readField(""));
    gHost.frames.clear();
  }
  gHost.renderer.reset();
  gHost.frames.clear();
  gHost.typedAhead = true;
  state.SetItemsProcessed(state.iterations() * (kKeys + 1));
}
BENCHMARK(BM_FieldKeystroke);

}  // namespace

BENCHMARK_MAIN();

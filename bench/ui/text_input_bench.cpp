// A tap and a key in a one-line field holding a long paste, each with the frame of the field
// that follows it: their cost must follow the line (one layout of it), not the line times itself.
// Targets: a tap after a paste of 4,000 characters within 20 ms, and at most 12 times the tap
// in a field of 500 (a linear cost gives 8); a key in a 16,000-character password field as cheap
// as in a plain one.
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <memory>
#include <string>

#include "platform/render/render.h"
#include "platform/ui/text_input.h"
#include "platform/ui/window.h"

namespace {

namespace ui = platform::ui;

// A window with one focused field holding `characters` pasted characters, and a surface for its
// frames.
struct PastedField {
  PastedField(size_t characters, bool password) {
    window = ui::Window::make(ui::Rect(0, 0, 375, 667));
    window->makeKeyAndVisible();
    field = std::make_shared<ui::TextField>(ui::Rect(10, 100, 300, 30));
    field->secureTextEntry = password;
    field->maxLength = characters;
    window->addSubview(field);
    field->becomeFirstResponder();
    const std::string piece = "直播间弹幕 live 0123 ";
    std::string pasted;
    while (ui::characterCount(pasted) < characters) pasted += piece;
    field->paste(pasted);
    surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 300, 30);
    frame();
  }
  ~PastedField() { cairo_surface_destroy(surface); }
  void frame() { platform::render::renderViewInto(*field, surface, 1); }

  std::shared_ptr<ui::Window> window;
  std::shared_ptr<ui::TextField> field;
  cairo_surface_t* surface = nullptr;
};

void tap(benchmark::State& state, bool password) {
  PastedField f(static_cast<size_t>(state.range(0)), password);
  // Two places far apart in turn, so that no two taps make a double click.
  const ui::Point places[] = {f.field->convertPointTo({60, 15}, nullptr), f.field->convertPointTo({240, 15}, nullptr)};
  size_t i = 0;
  for (auto _ : state) {
    const ui::Point at = places[i++ % 2];
    f.window->touchDown(at);
    f.window->touchUp(at);
    f.frame();
  }
}

void key(benchmark::State& state, bool password) {
  PastedField f(static_cast<size_t>(state.range(0)), password);
  f.field->maxLength += 1;
  f.field->setCaretPosition(static_cast<size_t>(state.range(0)) / 2);
  // A character typed, then taken back by the next key: the line keeps its length.
  bool typed = false;
  for (auto _ : state) {
    if (typed) f.field->deleteBackward();
    else f.field->insertText("x");
    typed = !typed;
    f.frame();
  }
}

void TapInField(benchmark::State& state) { tap(state, false); }
void TapInPasswordField(benchmark::State& state) { tap(state, true); }
void KeyInField(benchmark::State& state) { key(state, false); }
void KeyInPasswordField(benchmark::State& state) { key(state, true); }

BENCHMARK(TapInField)->Arg(500)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);
BENCHMARK(KeyInField)->Arg(500)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);
BENCHMARK(TapInPasswordField)->Arg(1000)->Arg(16000)->Unit(benchmark::kMillisecond);
BENCHMARK(KeyInPasswordField)->Arg(1000)->Arg(16000)->Unit(benchmark::kMillisecond);

}  // namespace

// skin-preview: builds a window from its markup with the installer's own builder and layout,
// and writes its picture, its control rectangles, or shows it and reports its notifications.
#include "platform/Environment.h"
#include "platform/FileSystem.h"
#include "platform/Utf8.h"
#include "platform/Window.h"
#include "ui/InstallerWnd.h"
#include "ui/MessageDialog.h"
#include "uikit/controls/Option.h"
#include "uikit/core/UiContext.h"
#include "uikit/layout/StackLayout.h"
#include "uikit/layout/TabLayout.h"
#include "uikit/resources/ResourceLocation.h"
#include "uikit/window/SkinWnd.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

const char kUsage[] =
    "usage: skin-preview [OPTIONS] FOLDER/Window.xml\n"
    "       skin-preview [OPTIONS] --archive SKIN.7z|SKIN.zip Window.xml\n"
    "       skin-preview [OPTIONS] --builtin Window.xml   (the installer's own skin)\n"
    "  --png OUT.png          write the window's picture\n"
    "  --layout               print every control after layout as a JSON array\n"
    "  --select NAME=INDEX    select a page of a tab layout (repeatable)\n"
    "  --click NAME           click a control (repeatable, in order)\n"
    "  --press NAME           press the mouse button on a control and keep it down\n"
    "  --drag NAME DX DY      drag with the left button by DX,DY pixels (integers, from -10000\n"
    "                         to 10000): pressed in the middle of the control's separator band\n"
    "                         (a layout's \"sepheight\" or \"sepwidth\") when it has one, else in\n"
    "                         its middle, moved there in four equal steps, let go (repeatable,\n"
    "                         in order with the other steps)\n"
    "  --set NAME.ATTR=VALUE  set an attribute before anything else (repeatable)\n"
    "  --scale F              paint at a scale factor from 0.5 to 8 (layout stays in logical\n"
    "                         pixels)\n"
    "  --watch                show the window on the desktop, print each notification as a\n"
    "                         line on standard output (type, control, wParam, lParam, the\n"
    "                         control's text; line ends, backslashes and other control\n"
    "                         characters escaped, and spaces too before the text), and exit\n"
    "                         when it closes\n"
    "  --title TEXT           the window's title (default: skin-preview)\n"
    "  --dialog FILE.xml      with --watch: once the window shows, show the message dialog of\n"
    "                         that markup (beside the window's) modally over it, and print\n"
    "                         \"dialog RESULT\" when it closes\n";

// The command line as ParseOptions leaves it. PreviewWindow keeps a reference to it, so it must
// outlive the window, as main's declaration order ensures.
struct Options {
    // The markup file's name, looked up in `folder`, inside the archive or in the built-in skin.
    // For a folder it holds only the part after the last separator.
    std::wstring skinFile;
    // Ends with a separator, or is "./" when the path had none. It stays empty with --builtin, and
    // main passes it to ResourceLocation as the resource path.
    std::wstring folder;
    // After parsing this holds only the archive's file name; its directory has moved to `folder`.
    std::wstring archive;
    std::string png;
    bool layout = false;
    bool watch = false;
    std::wstring title = L"skin-preview";
    std::wstring dialog;
    bool builtin = false;
    // Empty without --scale; otherwise the factor rewritten by std::to_chars, so "1.50" becomes
    // "1.5".
    std::string scale;
    // One command-line action. `attribute` is used only by Set, `value` by Set (the attribute's
    // text) and by Select (the page number as text), and `offset` only by Drag.
    struct Step {
        enum Kind { Set, Select, Click, Press, Drag } kind;
        std::wstring name;
        std::wstring attribute;
        std::wstring value;
        platform::Point offset{}; // of a drag
    };
    // Kept in command-line order, --set steps included, and main runs them in that order.
    std::vector<Step> steps;
};

// Exits with status 2, the same status main returns for a step it cannot carry out.
[[noreturn]] void Fail(const std::string& message)
{
    std::fprintf(stderr, "skin-preview: %s\n%s", message.c_str(), kUsage);
    std::exit(2);
}

std::wstring Wide(const char* text)
{
    return platform::DecodeUtf8(text);
}

// Where the file name starts in a path given on the command line; levels may be separated by
// any of the system's separators ("C:\skins/Sample.xml" on Windows).
std::size_t FileNameStart(const std::wstring& path)
{
    // Walks back from the end to just past the last separator: "skins/Main.xml" gives 6,
    // "Main.xml" gives 0, and a path ending in a separator gives its full length, an empty file
    // name.
    std::size_t start = path.size();
    while (start > 0 && !platform::IsPathSeparator(path[start - 1]))
        --start;
    return start;
}

// A page number: decimal digits alone (no sign, no blanks) that fit an int.
std::optional<int> ParseIndex(std::wstring_view text)
{
    if (text.empty() || text.size() > 9) // 999999999 is below INT_MAX, and no tab has as many
        return std::nullopt;
    int index = 0;
    for (const wchar_t c : text) {
        if (c < L'0' || c > L'9')
            return std::nullopt;
        // Leading zeros are accepted, so "007" gives 7.
        index = index * 10 + (c - L'0');
    }
    return index;
}

// A drag offset: an optional "-" and decimal digits alone, at most 10000 either way (further
// than any window reaches).
std::optional<int> ParseOffset(std::string_view text)
{
    // The sign is taken off first, so "-" alone and "--5" fail below. Five digits at most keeps
    // the value under 100000 before the range check: "-10001" reads as 10001 and is refused, and
    // "-0" gives 0.
    const bool negative = !text.empty() && text[0] == '-';
    if (negative)
        text.remove_prefix(1);
    if (text.empty() || text.size() > 5)
        return std::nullopt;
    int offset = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        offset = offset * 10 + (c - '0');
    }
    if (offset > 10000)
        return std::nullopt;
    return negative ? -offset : offset;
}

// The arguments as UTF-8, whatever the system's own encoding of them.
Options ParseOptions(const std::vector<std::string>& argv)
{
    // argv[0] is the program itself, so parsing starts at 1.
    const int argc = static_cast<int>(argv.size());
    Options options;
    std::vector<std::wstring> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument as this option's value and advances i past it, so the loop does
        // not read it again; a missing value ends the program through Fail.
        auto value = [&]() -> const char* {
            if (i + 1 >= argc)
                Fail(arg + " needs a value");
            return argv[++i].c_str();
        };
        auto nonEmptyValue = [&]() -> const char* {
            const char* given = value();
            if (*given == '\0')
                Fail(arg + " needs a value that is not empty");
            return given;
        };
        if (arg == "--png") {
            options.png = nonEmptyValue();
        } else if (arg == "--layout") {
            options.layout = true;
        } else if (arg == "--watch") {
            options.watch = true;
        } else if (arg == "--scale") {
            const std::string_view text = value();
            double factor = 0;
            const auto [end, error] =
                std::from_chars(text.data(), text.data() + text.size(), factor);
            // from_chars must consume the whole text, so "2x" fails. The negated range test also
            // refuses a NaN, since a NaN fails every comparison.
            if (error != std::errc() || end != text.data() + text.size() ||
                !(factor >= 0.5 && factor <= 8.0))
                Fail("--scale wants a factor from 0.5 to 8");
            // Handed on as a number written without the locale, as the window layer reads it.
            char written[32];
            // The factor lies between 0.5 and 8, so its shortest round-trip form fits in these 32
            // bytes.
            const auto result = std::to_chars(written, written + sizeof written, factor);
            options.scale.assign(written, result.ptr);
        } else if (arg == "--title") {
            options.title = Wide(value());
        } else if (arg == "--builtin") {
            options.builtin = true;
        } else if (arg == "--dialog") {
            options.dialog = Wide(nonEmptyValue());
        } else if (arg == "--archive") {
            options.archive = Wide(nonEmptyValue());
        } else if (arg == "--click") {
            options.steps.push_back({Options::Step::Click, Wide(nonEmptyValue()), {}, {}});
        } else if (arg == "--press") {
            options.steps.push_back({Options::Step::Press, Wide(nonEmptyValue()), {}, {}});
        } else if (arg == "--drag") {
            // The name, DX and DY are the next three arguments in that order; "--drag Split 0 -40"
            // moves by 0,-40.
            const std::wstring name = Wide(nonEmptyValue());
            const std::optional<int> dx = ParseOffset(value());
            const std::optional<int> dy = ParseOffset(value());
            if (!dx || !dy)
                Fail("--drag wants NAME DX DY, DX and DY whole numbers from -10000 to 10000");
            options.steps.push_back({Options::Step::Drag, name, {}, {}, {*dx, *dy}});
        } else if (arg == "--select") {
            const std::wstring spec = Wide(value());
            const std::size_t equals = spec.find(L'=');
            // The name is everything before the first '=' and must not be empty. "Tabs=2" selects
            // page 2 of "Tabs", while "Tabs=" and "=2" are refused. The index is checked here, so
            // main can dereference ParseIndex's result without testing it.
            if (equals == std::wstring::npos || equals == 0 || !ParseIndex(spec.substr(equals + 1)))
                Fail("--select wants NAME=INDEX, INDEX a page number from 0");
            options.steps.push_back(
                {Options::Step::Select, spec.substr(0, equals), {}, spec.substr(equals + 1)});
        } else if (arg == "--set") {
            const std::wstring spec = Wide(value());
            const std::size_t dot = spec.find(L'.');
            // The '=' is searched only after the first '.', so the name holds no dot but the value
            // may hold both. "Title.text=v1.2=x" sets attribute "text" of "Title" to "v1.2=x". An
            // empty name or attribute is refused; an empty value is allowed.
            const std::size_t equals = spec.find(L'=', dot == std::wstring::npos ? 0 : dot);
            if (dot == std::wstring::npos || equals == std::wstring::npos || dot == 0 ||
                equals == dot + 1)
                Fail("--set wants NAME.ATTR=VALUE");
            options.steps.push_back({Options::Step::Set, spec.substr(0, dot),
                                     spec.substr(dot + 1, equals - dot - 1),
                                     spec.substr(equals + 1)});
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else if (!arg.empty() && arg[0] == '-') {
            Fail("unknown option " + arg);
        } else {
            positional.push_back(Wide(argv[i].c_str()));
        }
    }
    // Exactly one positional argument: the markup path, or, with --archive or --builtin, the
    // markup's name inside that skin.
    if (positional.size() != 1)
        Fail("one markup file, please");
    // The dialog needs the live window of --watch. Outside the built-in skin it is read as a plain
    // file from the folder, so it cannot come from an archive.
    if (!options.dialog.empty() && (!options.watch || !options.archive.empty()))
        Fail("--dialog goes with --watch, and with a folder of markup files");
    if (options.builtin && !options.archive.empty())
        Fail("--builtin and --archive are two different skins");
    if (options.builtin) {
        options.skinFile = positional[0];
    } else if (!options.archive.empty()) {
        options.skinFile = positional[0];
        // The archive path is split like a markup path: "pack/Skin.zip" gives folder "pack/" and
        // archive "Skin.zip". The positional argument is then taken whole as the name inside it.
        const std::size_t name = FileNameStart(options.archive);
        options.folder = name == 0 ? L"./" : options.archive.substr(0, name);
        options.archive = options.archive.substr(name);
    } else {
        const std::wstring& path = positional[0];
        // "skins/Main.xml" gives folder "skins/" and skinFile "Main.xml"; a bare "Main.xml" gets
        // folder "./".
        const std::size_t name = FileNameStart(path);
        options.folder = name == 0 ? L"./" : path.substr(0, name);
        options.skinFile = path.substr(name);
    }
    return options;
}

// A field of a notification line: a backslash, a line end or a tab as "\\", "\n", "\r" or
// "\t"; any other control character, and with `spaces` a space (the fields before the text are
// split at spaces), as "\xHH"; C1 controls and the Unicode line and paragraph separators, which
// some readers also end lines at, as "\uHHHH".
std::string EscapeField(std::wstring_view text, bool spaces)
{
    std::string out;
    // Covers one byte per character; escapes and multi-byte characters grow the string past it.
    out.reserve(text.size());
    for (const wchar_t c : text) {
        char escaped[16];
        if (c == L'\\') {
            out += "\\\\";
        } else if (c == L'\n') {
            out += "\\n";
        } else if (c == L'\r') {
            out += "\\r";
        } else if (c == L'\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F || (spaces && c == L' ')) {
            std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned>(c));
            out += escaped;
        } else if ((c >= 0x80 && c < 0xA0) || c == 0x2028 || c == 0x2029) {
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            out += escaped;
        } else {
            // Every other character is written as its UTF-8 bytes.
            char bytes[platform::kMaxUtf8BytesPerCharacter];
            out.append(bytes, platform::EncodeUtf8Into(std::wstring_view(&c, 1), bytes));
        }
    }
    return out;
}

// The window skin-preview shows. It reads its markup from the folder, archive or built-in skin
// chosen on the command line and builds the installer's own control classes. Under --watch it also
// reports notifications and ends the message loop when it is destroyed.
class PreviewWindow : public uikit::SkinWnd {
public:
    PreviewWindow(const Options& options)
        : m_Options(options)
    {
    }

    std::wstring_view GetWindowClassName() const override { return L"SkinPreview"; }
    // Left empty; the folder reaches the loader through ResourceLocation, which main sets before
    // the window exists.
    std::wstring GetSkinFolder() override { return {}; }
    std::wstring GetSkinFile() override { return m_Options.skinFile; }
    // --builtin maps to ZipResource, a given archive to Zip, and anything else to plain files.
    uikit::UiResourceType GetResourceType() const override
    {
        if (m_Options.builtin)
            return uikit::UiResourceType::ZipResource;
        return m_Options.archive.empty() ? uikit::UiResourceType::File : uikit::UiResourceType::Zip;
    }
    std::wstring GetResourceId() const override { return L"147"; }
    std::wstring GetZipFileName() const override { return m_Options.archive; }

    // The installer's own controls, as its main window makes them.
    std::unique_ptr<uikit::Control> CreateControl(std::wstring_view className) override
    {
        return ui::CreateInstallerControl(className);
    }

    // When watching, prints one line per notification and flushes at once, so a process reading
    // the pipe sees each line as it happens. It then always hands the notification on to SkinWnd,
    // so the window behaves as it would without --watch.
    void Notify(uikit::Notification& notification) override
    {
        if (m_Options.watch) {
            const uikit::Control* sender = notification.sender;
            // Every field escaped, so that one notification is one line; the text, last, keeps
            // its spaces.
            std::printf("%s %s %zu %zd %s\n", EscapeField(notification.type, true).c_str(),
                        EscapeField(sender != nullptr ? sender->GetName() : L"", true).c_str(),
                        static_cast<std::size_t>(notification.wParam),
                        static_cast<std::ptrdiff_t>(notification.lParam),
                        EscapeField(sender != nullptr ? sender->GetText() : L"", false).c_str());
            std::fflush(stdout);
        }
        SkinWnd::Notify(notification);
    }

    // Base handling runs first. The quit message then ends the loop main runs under --watch, so
    // closing the window ends the program with status 0.
    void OnWindowDestroyed(platform::WindowHandle window) override
    {
        SkinWnd::OnWindowDestroyed(window);
        if (m_Options.watch)
            platform::PostQuitMessage(0);
    }

private:
    // A reference, not a copy: main's Options must outlive the window.
    const Options& m_Options;
};

void AppendJsonString(std::string& out, const std::wstring& text)
{
    out += '"';
    for (const char c : platform::EncodeUtf8(text)) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    out += '"';
}

// Lists every control in the tree, root first, as one JSON object per line; a window without a
// root gives "[]".
std::string LayoutJson(uikit::PaintManager& manager)
{
    std::string out = "[";
    bool first = true;
    if (manager.GetRoot() == nullptr)
        return "[]";
    // The visitor always returns nullptr, so the search never stops early and, with kFindAll,
    // visits every control. kFindMeFirst puts each parent before its children.
    manager.GetRoot()->FindControl(
        [&](uikit::Control* control) -> uikit::Control* {
            const platform::Rect& r = control->GetPos();
            out += first ? "\n" : ",\n";
            first = false;
            out += "{\"name\":";
            AppendJsonString(out, control->GetName());
            out += ",\"class\":";
            AppendJsonString(out, std::wstring(control->GetClass()));
            // Position and size come straight from the control's rectangle, in the layout's
            // logical pixels whatever --scale says.
            out += ",\"x\":" + std::to_string(r.left) + ",\"y\":" + std::to_string(r.top) +
                   ",\"width\":" + std::to_string(r.Width()) +
                   ",\"height\":" + std::to_string(r.Height());
            out += std::string(",\"visible\":") + (control->IsVisible() ? "true" : "false");
            out += std::string(",\"enabled\":") + (control->IsEnabled() ? "true" : "false");
            // An Option reports "selected" as true or false; a TabLayout reports its current page
            // index.
            if (auto* option = uikit::As<uikit::Option>(control))
                out += std::string(",\"selected\":") + (option->IsSelected() ? "true" : "false");
            if (auto* tab = uikit::As<uikit::TabLayout>(control))
                out += ",\"selected\":" + std::to_string(tab->GetCurSel());
            out += ",\"text\":";
            AppendJsonString(out, control->GetText());
            out += "}";
            return nullptr;
        },
        nullptr, uikit::kFindAll | uikit::kFindMeFirst);
    out += "\n]\n";
    return out;
}

// A left button press in the middle of a control, released again when `release`.
void Click(PreviewWindow& window, uikit::Control& control, bool release)
{
    const platform::Rect& r = control.GetPos();
    // Integer halving gives the centre: a rectangle at left 10 with width 41 gives x 30.
    const int x = r.left + r.Width() / 2;
    const int y = r.top + r.Height() / 2;
    // The pointer moves there before the press, so the control sees the mouse over it first, as
    // with a real click.
    platform::SimulateMouseMove(window.GetHWND(), x, y);
    platform::SimulateMouseButton(window.GetHWND(), x, y, false, true);
    if (release)
        platform::SimulateMouseButton(window.GetHWND(), x, y, false, false);
    // Dispatched at once, so the control has handled the press, and any release, before the next
    // step runs.
    uikit::DispatchPendingMessages();
}

// The left button pressed in the middle of the control's separator band when it is a layout
// with one (so that the drag resizes it), else in the middle of the control; moved by `offset`
// in four equal steps, each dispatched (a live resize lays out as it goes); let go there.
void Drag(PreviewWindow& window, uikit::Control& control, platform::Point offset)
{
    platform::Rect from = control.GetPos();
    // Only a StackLayout is asked for a separator band. An empty band, or any other kind of
    // control, leaves the control's own rectangle.
    if (const auto* layout = uikit::As<uikit::StackLayout>(&control)) {
        const platform::Rect band = layout->GetSeparatorRect();
        if (!band.IsEmpty())
            from = band;
    }
    const int x = from.left + from.Width() / 2;
    const int y = from.top + from.Height() / 2;
    const platform::WindowHandle hwnd = window.GetHWND();
    platform::SimulateMouseMove(hwnd, x, y);
    platform::SimulateMouseButton(hwnd, x, y, false, true);
    // The press is dispatched before any move, so the layout has begun its drag when the moves
    // arrive.
    uikit::DispatchPendingMessages();
    constexpr int kSteps = 4;
    for (int step = 1; step <= kSteps; ++step) {
        // Each point is a fraction of the whole offset, so rounding never builds up and the last
        // step lands exactly on it. An offset of 10 visits 2, 5, 7 and 10; an offset of -10 visits
        // -2, -5, -7 and -10.
        platform::SimulateMouseMove(hwnd, x + offset.x * step / kSteps,
                                    y + offset.y * step / kSteps);
        uikit::DispatchPendingMessages();
    }
    platform::SimulateMouseButton(hwnd, x + offset.x, y + offset.y, false, false);
    uikit::DispatchPendingMessages();
}

} // namespace

// Exits with 2 for argument or step errors, 1 when the window cannot open or the picture cannot be
// written, and 0 otherwise.
int main()
{
    std::vector<std::string> arguments;
    for (const std::wstring& argument : platform::CommandLineArguments())
        arguments.push_back(platform::EncodeUtf8(argument));
    const Options options = ParseOptions(arguments);
    // Both variables are set before the UiContext and the window exist. Without --watch, the
    // window layer is asked for its off-screen video driver.
    if (!options.watch)
        platform::SetEnvironmentValue(L"SDL_VIDEODRIVER", L"offscreen");
    if (!options.scale.empty())
        platform::SetEnvironmentValue(L"TOVANEL_SCALE", Wide(options.scale.c_str()));
    uikit::UiContext context;
    // With --builtin the folder is empty.
    uikit::ResourceLocation::SetResourcePath(options.folder);
    // The installer's skin is a 7z archive.
    if (options.builtin)
        uikit::ResourceLocation::SetArchivePreload(true);

    PreviewWindow window(options);
    // Created at 100 by 100, then resized to the markup's initial size when both sides are
    // positive; otherwise it keeps 100 by 100.
    if (window.Create(0, options.title, 0, 0, 100, 100) == 0) {
        std::fprintf(stderr, "skin-preview: cannot open a window\n");
        return 1;
    }
    uikit::PaintManager& manager = window.GetPaintManager();
    const uikit::Size size = manager.GetInitSize();
    if (size.cx > 0 && size.cy > 0)
        platform::ResizeWindow(window.GetHWND(), size.cx, size.cy);
    // A picture or a layout is drawn in a window nobody sees (where the desktop has no
    // off-screen driver, a transparent one).
    if (!options.watch)
        platform::SetWindowOpacity(window.GetHWND(), 0);
    // Shown and dispatched before the steps, so the first layout has placed the controls that
    // Click and Drag aim at through their rectangles.
    window.ShowWindow(true, true);
    uikit::DispatchPendingMessages();

    for (const Options::Step& step : options.steps) {
        // A name that is not found ends the run with status 2, before any layout or picture is
        // written.
        uikit::Control* control = manager.FindControl(step.name);
        if (control == nullptr) {
            std::fprintf(stderr, "skin-preview: no control named %s\n",
                         platform::EncodeUtf8(step.name).c_str());
            return 2;
        }
        switch (step.kind) {
        case Options::Step::Set:
            control->SetAttribute(step.attribute, step.value);
            break;
        case Options::Step::Select: {
            auto* tab = uikit::As<uikit::TabLayout>(control);
            // ParseIndex already succeeded on this text during parsing, so the dereference holds.
            // A control that is not a TabLayout, or a page SelectItem refuses, ends the run with
            // status 2.
            if (tab == nullptr || !tab->SelectItem(*ParseIndex(step.value))) {
                std::fprintf(stderr, "skin-preview: can't select %s=%s\n",
                             platform::EncodeUtf8(step.name).c_str(),
                             platform::EncodeUtf8(step.value).c_str());
                return 2;
            }
            break;
        }
        case Options::Step::Click:
        case Options::Step::Press:
            // Dispatches what earlier steps queued, so the control's rectangle is current when the
            // pointer is aimed at it.
            uikit::DispatchPendingMessages();
            Click(window, *control, step.kind == Options::Step::Click);
            break;
        case Options::Step::Drag:
            uikit::DispatchPendingMessages();
            Drag(window, *control, step.offset);
            break;
        }
        // Every step ends with a repaint request and a dispatch, so the next step and the final
        // output see its effect laid out.
        manager.Invalidate();
        uikit::DispatchPendingMessages();
    }

    if (options.watch && !options.dialog.empty()) {
        ui::SkinDescriptor dialog = ui::SkinDescriptor::ForSkinFile(options.dialog);
        // Outside the built-in skin, the dialog markup is read as a plain file from the same
        // folder as the window's.
        if (!options.builtin)
            dialog.resourceType = uikit::UiResourceType::File;
        // Modal over the window: this returns only when the dialog closes, and the message loop
        // below starts after that.
        const int result =
            ui::ShowMessageDialog(window.GetHWND(), dialog, std::nullopt, std::nullopt);
        std::printf("dialog %d\n", result);
        std::fflush(stdout);
    }
    if (options.watch) {
        platform::Message message;
        // Runs until OnWindowDestroyed posts the quit message.
        while (platform::GetMessage(message))
            uikit::TranslateAndDispatch(message);
        return 0;
    }
    // A last repaint and dispatch, so the off-screen picture shows the final state before it is
    // read.
    manager.Invalidate();
    uikit::DispatchPendingMessages();
    if (options.layout)
        std::fputs(LayoutJson(manager).c_str(), stdout);
    if (!options.png.empty()) {
        // The picture is the manager's off-screen bitmap. A missing bitmap or a failed save ends
        // with status 1, after any layout JSON has already been printed.
        const platform::Bitmap* picture = manager.GetOffscreen();
        if (picture == nullptr || !picture->SavePng(platform::DecodeUtf8(options.png))) {
            std::fprintf(stderr, "skin-preview: can't write %s\n", options.png.c_str());
            return 1;
        }
    }
    return 0;
}

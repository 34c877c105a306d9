// skin-preview: builds a window from its markup with the installer's own builder and layout,
// and writes its picture, its control rectangles, or shows it and reports its notifications.
#include "platform/Utf8.h"
#include "platform/Window.h"
#include "ui/InstallerWnd.h"
#include "ui/MessageDialog.h"
#include "uikit/controls/Option.h"
#include "uikit/core/UiContext.h"
#include "uikit/layout/TabLayout.h"
#include "uikit/resources/ResourceLocation.h"
#include "uikit/window/SkinWnd.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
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
    "  --set NAME.ATTR=VALUE  set an attribute before anything else (repeatable)\n"
    "  --scale F              paint at a scale factor (layout stays in logical pixels)\n"
    "  --watch                show the window on the desktop, print each notification as a\n"
    "                         line on standard output (type, control, wParam, lParam, the\n"
    "                         control's text), and exit when it closes\n"
    "  --title TEXT           the window's title (default: skin-preview)\n"
    "  --dialog FILE.xml      with --watch: once the window shows, show the message dialog of\n"
    "                         that markup (beside the window's) modally over it, and print\n"
    "                         \"dialog RESULT\" when it closes\n";

struct Options {
    std::wstring skinFile;
    std::wstring folder;
    std::wstring archive;
    std::string png;
    bool layout = false;
    bool watch = false;
    std::wstring title = L"skin-preview";
    std::wstring dialog;
    bool builtin = false;
    std::string scale;
    struct Step {
        enum Kind { Set, Select, Click, Press } kind;
        std::wstring name;
        std::wstring attribute;
        std::wstring value;
    };
    std::vector<Step> steps;
};

[[noreturn]] void Fail(const std::string& message)
{
    std::fprintf(stderr, "skin-preview: %s\n%s", message.c_str(), kUsage);
    std::exit(2);
}

std::wstring Wide(const char* text)
{
    return platform::DecodeUtf8(text);
}

Options ParseOptions(int argc, char** argv)
{
    Options options;
    std::vector<std::wstring> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc)
                Fail(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--png") {
            options.png = value();
        } else if (arg == "--layout") {
            options.layout = true;
        } else if (arg == "--watch") {
            options.watch = true;
        } else if (arg == "--scale") {
            options.scale = value();
            const double factor = std::strtod(options.scale.c_str(), nullptr);
            if (!(factor >= 0.5 && factor <= 8.0))
                Fail("--scale wants a factor from 0.5 to 8");
        } else if (arg == "--title") {
            options.title = Wide(value());
        } else if (arg == "--builtin") {
            options.builtin = true;
        } else if (arg == "--dialog") {
            options.dialog = Wide(value());
        } else if (arg == "--archive") {
            options.archive = Wide(value());
        } else if (arg == "--click") {
            options.steps.push_back({Options::Step::Click, Wide(value()), {}, {}});
        } else if (arg == "--press") {
            options.steps.push_back({Options::Step::Press, Wide(value()), {}, {}});
        } else if (arg == "--select") {
            const std::wstring spec = Wide(value());
            const std::size_t equals = spec.find(L'=');
            if (equals == std::wstring::npos)
                Fail("--select wants NAME=INDEX");
            options.steps.push_back(
                {Options::Step::Select, spec.substr(0, equals), {}, spec.substr(equals + 1)});
        } else if (arg == "--set") {
            const std::wstring spec = Wide(value());
            const std::size_t dot = spec.find(L'.');
            const std::size_t equals = spec.find(L'=', dot == std::wstring::npos ? 0 : dot);
            if (dot == std::wstring::npos || equals == std::wstring::npos)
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
            positional.push_back(Wide(argv[i]));
        }
    }
    if (positional.size() != 1)
        Fail("one markup file, please");
    if (!options.dialog.empty() && (!options.watch || !options.archive.empty()))
        Fail("--dialog goes with --watch, and with a folder of markup files");
    if (options.builtin && !options.archive.empty())
        Fail("--builtin and --archive are two different skins");
    if (options.builtin) {
        options.skinFile = positional[0];
    } else if (!options.archive.empty()) {
        options.skinFile = positional[0];
        const std::size_t slash = options.archive.find_last_of(L'/');
        options.folder = slash == std::wstring::npos ? L"./" : options.archive.substr(0, slash + 1);
        options.archive =
            slash == std::wstring::npos ? options.archive : options.archive.substr(slash + 1);
    } else {
        const std::wstring& path = positional[0];
        const std::size_t slash = path.find_last_of(L'/');
        options.folder = slash == std::wstring::npos ? L"./" : path.substr(0, slash + 1);
        options.skinFile = slash == std::wstring::npos ? path : path.substr(slash + 1);
    }
    return options;
}

class PreviewWindow : public uikit::SkinWnd {
public:
    PreviewWindow(const Options& options)
        : m_Options(options)
    {
    }

    std::wstring_view GetWindowClassName() const override { return L"SkinPreview"; }
    std::wstring GetSkinFolder() override { return {}; }
    std::wstring GetSkinFile() override { return m_Options.skinFile; }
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

    void Notify(uikit::Notification& notification) override
    {
        if (m_Options.watch) {
            const std::wstring name =
                notification.sender != nullptr ? notification.sender->GetName() : L"";
            // The sender's text last, its line ends escaped, so that one line stays one line.
            std::string text;
            if (notification.sender != nullptr) {
                for (const char c : platform::EncodeUtf8(notification.sender->GetText())) {
                    if (c == '\n')
                        text += "\\n";
                    else if (c == '\r')
                        text += "\\r";
                    else if (c == '\\')
                        text += "\\\\";
                    else
                        text += c;
                }
            }
            std::printf("%s %s %zu %zd %s\n", platform::EncodeUtf8(notification.type).c_str(),
                        platform::EncodeUtf8(name).c_str(),
                        static_cast<std::size_t>(notification.wParam),
                        static_cast<std::ptrdiff_t>(notification.lParam), text.c_str());
            std::fflush(stdout);
        }
        SkinWnd::Notify(notification);
    }

    void OnWindowDestroyed(platform::WindowHandle window) override
    {
        SkinWnd::OnWindowDestroyed(window);
        if (m_Options.watch)
            platform::PostQuitMessage(0);
    }

private:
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

std::string LayoutJson(uikit::PaintManager& manager)
{
    std::string out = "[";
    bool first = true;
    if (manager.GetRoot() == nullptr)
        return "[]";
    manager.GetRoot()->FindControl(
        [&](uikit::Control* control) -> uikit::Control* {
            const platform::Rect& r = control->GetPos();
            out += first ? "\n" : ",\n";
            first = false;
            out += "{\"name\":";
            AppendJsonString(out, control->GetName());
            out += ",\"class\":";
            AppendJsonString(out, std::wstring(control->GetClass()));
            out += ",\"x\":" + std::to_string(r.left) + ",\"y\":" + std::to_string(r.top) +
                   ",\"width\":" + std::to_string(r.Width()) +
                   ",\"height\":" + std::to_string(r.Height());
            out += std::string(",\"visible\":") + (control->IsVisible() ? "true" : "false");
            out += std::string(",\"enabled\":") + (control->IsEnabled() ? "true" : "false");
            if (auto* option = static_cast<uikit::Option*>(control->GetInterface(L"Option")))
                out += std::string(",\"selected\":") + (option->IsSelected() ? "true" : "false");
            if (auto* tab = static_cast<uikit::TabLayout*>(control->GetInterface(L"TabLayout")))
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
    const int x = r.left + r.Width() / 2;
    const int y = r.top + r.Height() / 2;
    platform::SimulateMouseMove(window.GetHWND(), x, y);
    platform::SimulateMouseButton(window.GetHWND(), x, y, false, true);
    if (release)
        platform::SimulateMouseButton(window.GetHWND(), x, y, false, false);
    uikit::DispatchPendingMessages();
}

} // namespace

int main(int argc, char** argv)
{
    const Options options = ParseOptions(argc, argv);
    if (!options.watch)
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (!options.scale.empty())
        setenv("TOVANEL_SCALE", options.scale.c_str(), 1);
    uikit::UiContext context;
    uikit::ResourceLocation::SetResourcePath(options.folder);
    // The installer's skin is a 7z archive.
    if (options.builtin)
        uikit::ResourceLocation::SetArchivePreload(true);

    PreviewWindow window(options);
    if (window.Create(0, options.title, 0, 0, 100, 100) == 0) {
        std::fprintf(stderr, "skin-preview: cannot open a window\n");
        return 1;
    }
    uikit::PaintManager& manager = window.GetPaintManager();
    const uikit::Size size = manager.GetInitSize();
    if (size.cx > 0 && size.cy > 0)
        platform::ResizeWindow(window.GetHWND(), size.cx, size.cy);
    window.ShowWindow(true, true);
    uikit::DispatchPendingMessages();

    for (const Options::Step& step : options.steps) {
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
            auto* tab = static_cast<uikit::TabLayout*>(control->GetInterface(L"TabLayout"));
            if (tab == nullptr ||
                !tab->SelectItem(std::atoi(platform::EncodeUtf8(step.value).c_str()))) {
                std::fprintf(stderr, "skin-preview: can't select %s=%s\n",
                             platform::EncodeUtf8(step.name).c_str(),
                             platform::EncodeUtf8(step.value).c_str());
                return 2;
            }
            break;
        }
        case Options::Step::Click:
        case Options::Step::Press:
            uikit::DispatchPendingMessages();
            Click(window, *control, step.kind == Options::Step::Click);
            break;
        }
        manager.Invalidate();
        uikit::DispatchPendingMessages();
    }

    if (options.watch && !options.dialog.empty()) {
        ui::SkinDescriptor dialog = ui::SkinDescriptor::ForSkinFile(options.dialog);
        if (!options.builtin)
            dialog.resourceType = uikit::UiResourceType::File;
        const int result =
            ui::ShowMessageDialog(window.GetHWND(), dialog, std::nullopt, std::nullopt);
        std::printf("dialog %d\n", result);
        std::fflush(stdout);
    }
    if (options.watch) {
        platform::Message message;
        while (platform::GetMessage(message))
            uikit::TranslateAndDispatch(message);
        return 0;
    }
    manager.Invalidate();
    uikit::DispatchPendingMessages();
    if (options.layout)
        std::fputs(LayoutJson(manager).c_str(), stdout);
    if (!options.png.empty()) {
        const platform::Bitmap* picture = manager.GetOffscreen();
        if (picture == nullptr || !picture->SavePng(platform::DecodeUtf8(options.png))) {
            std::fprintf(stderr, "skin-preview: can't write %s\n", options.png.c_str());
            return 1;
        }
    }
    return 0;
}

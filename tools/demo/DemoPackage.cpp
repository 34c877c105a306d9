// The demo product package. One program in three roles:
//   - started with the installer's switches, it installs the demo product into -instdir:
//     the product "Tovanel", its uninstaller "uninst.ep" (both copies of this program) and,
//     with -dsc=true / -ssc=true, desktop and menu entries; it reports on standard output in
//     the status-output format;
//   - started with "_?=FOLDER", it is the uninstaller and removes what it installed there;
//   - started under the name "Tovanel", it is the product: it says so, and notes the time it
//     ran in "last-run" beside itself (the window's finish button starts it).
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h> // after windows.h, which it needs
#endif

namespace fs = std::filesystem;

namespace {

void Say(const std::string& line)
{
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

#ifdef _WIN32
// Windows hands main() its arguments in the ANSI code page; a folder with other characters
// would be lost. These come from the wide command line, as UTF-8.
constexpr const char* kProductName = "Tovanel.exe";
constexpr const char* kEntrySuffix = ".url";

std::string Utf8(const wchar_t* text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size > 0 ? size : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes.data(), size, nullptr, nullptr);
    bytes.resize(bytes.size() - 1);
    return bytes;
}

std::vector<std::string> Arguments(int, char**)
{
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i)
        arguments.push_back(Utf8(wide[i]));
    LocalFree(wide);
    return arguments;
}

fs::path Path(const std::string& utf8)
{
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Text(const fs::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

fs::path Self()
{
    std::wstring buffer(32768, L'\0');
    const DWORD length =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    buffer.resize(length);
    return fs::path(buffer);
}

std::string Environment(const char* name, const std::string& fallback)
{
    const std::wstring wideName(name, name + std::char_traits<char>::length(name));
    wchar_t value[32768];
    const DWORD length = GetEnvironmentVariableW(wideName.c_str(), value, std::size(value));
    return length > 0 && length < std::size(value) ? Utf8(value) : fallback;
}

fs::path DesktopEntry()
{
    return Path(Environment("USERPROFILE", "C:\\")) / "Desktop" / "Tovanel.url";
}

fs::path MenuEntry()
{
    return Path(Environment("APPDATA", "C:\\")) / "Microsoft" / "Windows" / "Start Menu" /
           "Programs" / "Tovanel.url";
}

void WriteEntry(const fs::path& entry, const fs::path& product)
{
    fs::create_directories(entry.parent_path());
    std::string url = Text(product);
    for (char& c : url)
        if (c == '\\')
            c = '/';
    std::ofstream(entry) << "[InternetShortcut]\nURL=file:///" << url << "\n";
}
#else
constexpr const char* kProductName = "Tovanel";

std::vector<std::string> Arguments(int argc, char** argv)
{
    return std::vector<std::string>(argv, argv + argc);
}

fs::path Path(const std::string& text)
{
    return fs::path(text);
}

std::string Text(const fs::path& path)
{
    return path.string();
}

fs::path Self()
{
    std::error_code error;
    return fs::read_symlink("/proc/self/exe", error);
}

std::string Environment(const char* name, const std::string& fallback)
{
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

fs::path DesktopEntry()
{
    const std::string home = Environment("HOME", "/tmp");
    return fs::path(Environment("XDG_DESKTOP_DIR", home + "/Desktop")) / "Tovanel.desktop";
}

fs::path MenuEntry()
{
    const std::string home = Environment("HOME", "/tmp");
    return fs::path(Environment("XDG_DATA_HOME", home + "/.local/share")) / "applications" /
           "Tovanel.desktop";
}

void WriteEntry(const fs::path& entry, const fs::path& product)
{
    fs::create_directories(entry.parent_path());
    std::ofstream(entry) << "[Desktop Entry]\nType=Application\nName=Tovanel\nExec=\""
                         << product.string() << "\"\n";
}
#endif

// The value of "-key=" among the arguments; everything after a "/D=" belongs to the folder.
std::string Switch(const std::vector<std::string>& arguments, const std::string& key)
{
    for (const auto& argument : arguments)
        if (argument.rfind(key, 0) == 0)
            return argument.substr(key.size());
    return {};
}

int Install(const std::vector<std::string>& arguments)
{
    Say("Encode=UTF8");
    const fs::path folder = Path(Switch(arguments, "-instdir="));
    if (folder.empty()) {
        Say("Error=no install folder (-instdir)");
        return 1;
    }
    Say("Progress=0.1");
    std::error_code error;
    fs::create_directories(folder, error);
    const fs::path self = Self();
    if (self.empty())
        error = std::make_error_code(std::errc::no_such_file_or_directory);
    const fs::path product = folder / kProductName;
    const fs::path uninstaller = folder / "uninst.ep";
    // What an earlier installation left goes first: MinGW's library refuses to copy over an
    // existing file even when told to overwrite it.
    for (const auto& target : {product, uninstaller}) {
        if (!error)
            fs::remove(target, error);
        if (!error)
            fs::copy_file(self, target, error);
    }
    if (error) {
        Say("Error=" + error.message());
        return 1;
    }
    Say("Progress=0.6");
    if (Switch(arguments, "-dsc=") == "true")
        WriteEntry(DesktopEntry(), product);
    if (Switch(arguments, "-ssc=") == "true")
        WriteEntry(MenuEntry(), product);
    Say("Progress=0.9");
    Say("InstPath=" + Text(folder));
    Say("ExePath=" + Text(product));
    Say("UninstEp=" + Text(uninstaller));
    Say("StartupStyle=UserStartup");
    Say("State=Success");
    return 0;
}

int Uninstall(const std::vector<std::string>& arguments)
{
    Say("Encode=UTF8");
    // The uninstaller's command line is unquoted: a folder with blanks arrives in pieces.
    std::string folder;
    bool inFolder = false;
    for (const auto& argument : arguments) {
        if (argument.rfind("_?=", 0) == 0) {
            folder = argument.substr(3);
            inFolder = true;
        } else if (inFolder) {
            folder += " " + argument;
        }
    }
    std::error_code error;
    const fs::path installed = Path(folder);
    // On Windows a running program can't be deleted: started from the folder itself rather than
    // from the installer's copy, the uninstaller stays (and so does the folder).
    for (const auto& file :
         {installed / kProductName, installed / "uninst.ep", installed / "last-run"})
        fs::remove(file, error);
    Say("Progress=0.5");
    fs::remove(DesktopEntry(), error);
    fs::remove(MenuEntry(), error);
    fs::remove(installed, error); // only when nothing else is left in it
    Say("Progress=1");
    Say("State=Success");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
#ifdef _WIN32
    // Status lines end in a line feed alone, as the installer reads them.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    const std::vector<std::string> all = Arguments(argc, argv);
    const std::vector<std::string> arguments(all.begin() + (all.empty() ? 0 : 1), all.end());
#ifdef _WIN32
    const fs::path self = Self();
#else
    const fs::path self = fs::path(all.empty() ? "" : all[0]);
#endif
    if (self.filename() == kProductName) {
        const fs::path folder = self.parent_path();
        Say("Tovanel (demo) is running from " + Text(folder));
        std::ofstream(folder / "last-run", std::ios::app) << std::time(nullptr) << "\n";
        return 0;
    }
    for (const auto& argument : arguments)
        if (argument.rfind("_?=", 0) == 0)
            return Uninstall(arguments);
    return Install(arguments);
}

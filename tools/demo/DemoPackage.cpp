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

namespace fs = std::filesystem;

namespace {

void Say(const std::string& line)
{
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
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
    const fs::path folder = Switch(arguments, "-instdir=");
    if (folder.empty()) {
        Say("Error=no install folder (-instdir)");
        return 1;
    }
    Say("Progress=0.1");
    std::error_code error;
    fs::create_directories(folder, error);
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    const fs::path product = folder / "Tovanel";
    const fs::path uninstaller = folder / "uninst.ep";
    for (const auto& target : {product, uninstaller}) {
        if (!error)
            fs::copy_file(self, target, fs::copy_options::overwrite_existing, error);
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
    Say("InstPath=" + folder.string());
    Say("ExePath=" + product.string());
    Say("UninstEp=" + uninstaller.string());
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
    for (const auto& file : {fs::path(folder) / "Tovanel", fs::path(folder) / "uninst.ep",
                             fs::path(folder) / "last-run"})
        fs::remove(file, error);
    Say("Progress=0.5");
    fs::remove(DesktopEntry(), error);
    fs::remove(MenuEntry(), error);
    fs::remove(fs::path(folder), error); // only when nothing else is left in it
    Say("Progress=1");
    Say("State=Success");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (fs::path(argv[0]).filename() == "Tovanel") {
        const fs::path folder = fs::path(argv[0]).parent_path();
        Say("Tovanel (demo) is running from " + folder.string());
        std::ofstream(folder / "last-run", std::ios::app) << std::time(nullptr) << "\n";
        return 0;
    }
    for (const auto& argument : arguments)
        if (argument.rfind("_?=", 0) == 0)
            return Uninstall(arguments);
    return Install(arguments);
}

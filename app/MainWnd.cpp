/*
 * The main installer window: a tab of pages (0 and 1 before installing, 2 for progress, 3 when
 * finished) driven by notifications keyed on control names. StartInstall checks a folder and
 * builds an InstallSession whose worker reports go into a mailbox; its wake posts kReportMessage,
 * so OnReports handles them on the window thread and moves the pages on an outcome. A theme worker
 * started in InitWindow fills m_Theme, which the slide timer reads only once m_ThemeDone is set.
 * Termination requests go through m_Stop, which closes the window at once or after the stage's
 * outcome.
 */
#include "app/MainWnd.h"

#include "app/InstallerConfig.h"
#include "app/InstallSettings.h"
#include "download/InstallerTheme.h"
#include "job/StopPolicy.h"
#include "platform/CodePage.h"
#include "platform/DesktopServices.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/Utf8.h"
#include "ui/MessageDialog.h"
#include "ui/SequenceLabel.h"
#include "uikit/controls/Edit.h"
#include "uikit/controls/Option.h"
#include "uikit/controls/Progress.h"
#include "uikit/core/PaintManager.h"
#include "uikit/layout/TabLayout.h"
#include "uikit/resources/ImageLoader.h"
#include "uikit/resources/ResourceLocation.h"
#include "util/Folders.h"
#include "util/Log.h"
#include "util/MessagePump.h"
#include "util/Network.h"
#include "util/TextConversion.h"

#include <algorithm>
#include <cstdio>

namespace {

// Shown in the name labels, each sized to this text.
constexpr wchar_t kDisplayName[] = L"Tovanel";
// Appended by ChosenInstallFolder to a folder the user typed or chose, but not to the default
// folder.
constexpr wchar_t kProductFolder[] = L"QZPelinora";
constexpr wchar_t kTipCaption[] = L"温馨提示";
constexpr int kIconResource = 145;
// Indices into the mainTabLt tab; pages 0 and 1 come before an installation.
constexpr int kProgressPage = 2;
constexpr int kFinishedPage = 3;
// Upper bound applied to delays taken from reports before they become timer intervals.
constexpr std::uint32_t kMaxTimerMs = 0x7FFFFFFF;
// While the theme worker runs, the slide timer looks for its pictures this often.
constexpr std::uint32_t kThemeWaitMs = 1000;
// The names the slide shown takes in the window's images, with 0 or 1 after it; no file of a
// skin is called that.
const std::wstring kSlideImageName = L"*theme slide*";

// The window's skin, MainWnd.xml inside a zip resource, handed to InstallerWnd by the constructor.
ui::SkinDescriptor MainSkin()
{
    ui::SkinDescriptor skin = ui::SkinDescriptor::ForSkinFile(L"MainWnd.xml");
    skin.resourceType = uikit::UiResourceType::ZipResource;
    skin.resourceId = 147;
    return skin;
}

// The progress format with the number in place of its first "%d" and "%%" as "%": the format
// comes from the skin, and nothing in it is taken for anything else.
std::wstring FormatProgress(std::wstring_view format, int percent)
{
    // With the format "Done %d%% of %d" and 42 the text is "Done 42% of %d": only the first "%d"
    // takes the number, and a lone "%" at the end stays as it is. The result is then cut to 249 by
    // platform::CutText.
    std::wstring text;
    bool placed = false;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == L'%' && i + 1 < format.size()) {
            if (format[i + 1] == L'%') {
                text += L'%';
                ++i;
                continue;
            }
            if (format[i + 1] == L'd' && !placed) {
                text += std::to_wstring(percent);
                placed = true;
                ++i;
                continue;
            }
        }
        text += format[i];
    }
    return std::wstring(platform::CutText(text, 249));
}

template <class T>
T* Find(uikit::PaintManager& manager, const wchar_t* name)
{
    // Null when the skin has no control of that name or uikit::As gives no T, so every member
    // found this way is checked before use.
    return uikit::As<T>(manager.FindControl(name));
}

bool IsSelected(uikit::Control* control)
{
    // A missing or non-Option control counts as unselected, so without the check box the terms
    // count as not accepted.
    const auto* option = uikit::As<uikit::Option>(control);
    return option != nullptr && option->IsSelected();
}

void Select(uikit::Control* control, bool selected)
{
    // Does nothing for a control that is not an Option.
    if (auto* option = uikit::As<uikit::Option>(control))
        option->Selected(selected, true);
}

ui::SequenceLabel* AsSequenceLabel(uikit::Control* control)
{
    return uikit::As<ui::SequenceLabel>(control);
}

} // namespace

// The configuration is taken by value; the start address is the help page until a kStartUrl report
// replaces it. Notifications are registered here, before the window exists, since they are keyed
// by control name.
MainWnd::MainWnd(InstallerConfig config)
    : InstallerWnd(MainSkin())
    , m_Config(std::move(config))
    , m_StartAddress(m_Config.HelpUrl())
{
    AddNotifications();
}

MainWnd::~MainWnd()
{
    m_Mailbox->Close();
    // The session's workers end before the window's state goes. A theme service that is silent
    // must not keep a closed installer (and its single-instance lock) around: its transfer is
    // abandoned.
    m_Session.reset();
    m_Slides.reset();
    // The stop flag is set before the theme worker object is released, so LoadInstallerTheme,
    // which was given &m_ThemeStop, can see it.
    m_ThemeStop.store(true);
    m_ThemeWorker.reset();
    // The theme's pictures were for this run alone.
    RemoveThemeMedia(PrivateTempFolder());
}

void MainWnd::InitWindow()
{
    InstallerWnd::InitWindow();
    // Worker threads push into the mailbox; this wake posts kReportMessage, so HandleMessage calls
    // OnReports on the window's own thread.
    m_Mailbox->SetWake(
        [window = GetHWND()] { platform::PostMessage(window, kReportMessage, 0, 0); });
    SetIcon(kIconResource);

    uikit::PaintManager& pm = m_PaintManager;
    m_WinCtn = pm.FindControl(L"winCtn");
    m_TitleTab = Find<uikit::TabLayout>(pm, L"titleTabLt");
    m_MainTab = Find<uikit::TabLayout>(pm, L"mainTabLt");
    m_DefaultInstallBtn = pm.FindControl(L"defaultInstallBtn");
    m_CustomInstallBtn = pm.FindControl(L"customeInstallBtn");
    m_CustomBtn = pm.FindControl(L"customeBtn");
    m_TreatyBtn = pm.FindControl(L"treatyBtn");
    m_BackBtn = pm.FindControl(L"backBtn");
    m_TreatyCb = pm.FindControl(L"treatyCb");
    m_ChDirBtn = pm.FindControl(L"chDirBtn");
    m_InstallDirEdit = Find<uikit::Edit>(pm, L"installDirEdit");
    m_OpenProduceBtn = pm.FindControl(L"openProduceBtn");
    m_TitleGrpCtn = pm.FindControl(L"titleGrpCtn");
    m_ProgressLb = pm.FindControl(L"progressLb");
    m_CreateDSCb = pm.FindControl(L"createDSCb");
    m_CreateQSCb = pm.FindControl(L"createQSCb");
    m_ProgressAnLb = pm.FindControl(L"progressAnLb");
    m_FinishedLbl = pm.FindControl(L"finishedLbl");
    m_InstallPrg = Find<uikit::Progress>(pm, L"installPrg");
    m_TipLbl = pm.FindControl(L"tipLbl");
    m_SoftNameLbl = pm.FindControl(L"softNameLbl");

    // The product's name, each label as wide as the name in its own font.
    for (const wchar_t* name : {L"softNameLbl", L"bTitleLbl1", L"bTitleLbl2"}) {
        auto* label = Find<uikit::Label>(pm, name);
        if (label == nullptr)
            continue;
        const platform::Font* font = pm.GetFont(label->GetFont());
        const int width =
            font != nullptr ? platform::MeasureTextLine(*font, kDisplayName).width : 0;
        label->SetFixedWidth(width + label->GetTextPadding().left + label->GetTextPadding().right);
        label->SetText(kDisplayName);
    }
    // The custom-install button follows the terms check box from the start, as the selectchanged
    // handler does afterwards.
    if (m_CustomBtn != nullptr)
        m_CustomBtn->SetEnabled(IsSelected(m_TreatyCb));

    // A previous installation counts as present when the record names a folder, whether or not
    // that folder still exists.
    m_Record = LoadInstallRecord();
    m_PreviousInstallationExists = !m_Record.previousInstallFolder.empty();
    if (m_InstallDirEdit != nullptr)
        m_InstallDirEdit->SetText(DefaultInstallFolder());

    // The theme comes while the window is already up: a slow or silent theme service must not
    // keep the installer from showing. Its data is read only once the worker has ended.
    if (m_WinCtn != nullptr) {
        // The base is copied into the lambda. The worker writes m_Theme and sets m_ThemeDone last,
        // which OnTimer and ThemeSlidesReady test before reading m_Theme.
        const std::wstring service = m_Config.ThemeServiceBase;
        m_ThemeWorker = std::make_unique<Utils::Thread>(
            [this, service](void*) {
                LoadInstallerTheme(service, m_Theme, &m_ThemeStop);
                m_ThemeDone.store(true);
            },
            nullptr, L"");
        m_ThemeWorker->Resume();
        // A worker that could not start still counts as done, so the slide timer stops waiting and
        // the built-in background stays.
        if (!m_ThemeWorker->IsValid())
            m_ThemeDone.store(true);
    }
}

int MainWnd::CurrentPage() const
{
    // 0 when the skin has no main tab.
    return m_MainTab != nullptr ? m_MainTab->GetCurSel() : 0;
}

void MainWnd::SelectPage(int page)
{
    if (m_MainTab != nullptr)
        m_MainTab->SelectItem(page, true);
}

void MainWnd::SetBackground(const std::wstring& image)
{
    if (m_WinCtn == nullptr)
        return;
    m_WinCtn->SetBkImage(image);
    m_WinCtn->Invalidate();
}

// Names arrive as UTF-8 and are converted; no files means no slides. With three files, index 2 is
// prepared first, and ShowSlide then moves on to (2+1)%3 = 0.
void MainWnd::PrepareFirstSlide()
{
    if (m_WinCtn == nullptr)
        return;
    std::vector<std::wstring> files;
    for (const std::string& file : m_Theme.mediaFiles)
        files.push_back(ToWide(file, platform::kCodePageUtf8));
    if (files.empty())
        return;
    m_Slides = std::make_unique<ui::ThemeSlides>(std::move(files));
    PrepareSlide(m_Slides->Count() - 1); // the last picture first, then from the first on
}

// Callers ensure that m_WinCtn and m_Slides exist. The size is in device pixels: a 600x400 area at
// density 2 asks for 1200x800, and max(1, ...) keeps an area not yet laid out from asking for
// zero. The density is kept for ShowSlide.
void MainWnd::PrepareSlide(std::size_t index)
{
    const uikit::Rect& area = m_WinCtn->GetPos();
    m_SlideDensity = m_PaintManager.GetImageDensity();
    m_Slides->Prepare(index, std::max(1, area.Width()) * m_SlideDensity,
                      std::max(1, area.Height()) * m_SlideDensity);
}

void MainWnd::ShowSlide(const ui::ThemeSlides::Slide& slide)
{
    // A picture that fails to load leaves the current background, but the index still moves on and
    // the next slide is prepared.
    if (auto image = uikit::ImageLoader::FromDecoded(slide.image, m_SlideDensity)) {
        // Two names in turn: the picture shown last goes once the new one takes its place.
        const std::wstring previous = kSlideImageName + std::to_wstring(m_SlideImage);
        // With "*theme slide*0" shown, the new picture becomes "*theme slide*1", the background
        // moves to it, then "*theme slide*0" is removed.
        m_SlideImage ^= 1;
        const std::wstring name = kSlideImageName + std::to_wstring(m_SlideImage);
        m_PaintManager.PutImage(name, std::move(image));
        SetBackground(name);
        m_PaintManager.RemoveImage(previous);
    }
    m_SlideIndex = static_cast<int>((slide.index + 1) % m_Slides->Count());
    PrepareSlide(static_cast<std::size_t>(m_SlideIndex));
}

void MainWnd::StopSlides()
{
    // Both alternating images are removed, so slides started again begin with neither name in use.
    m_PaintManager.KillTimer(m_WinCtn, kSlideTimer);
    m_SlidesRunning = false;
    m_Slides.reset();
    for (int i = 0; i < 2; ++i)
        m_PaintManager.RemoveImage(kSlideImageName + std::to_wstring(i));
}

bool MainWnd::ThemeSlidesReady() const
{
    // The theme is read only after its worker has ended, and every announced picture must have
    // arrived: mediaCount 3 with two files gives false, and so does 0.
    if (!m_ThemeDone.load())
        return false;
    return m_Theme.mediaCount >= 1 &&
           static_cast<std::size_t>(m_Theme.mediaCount) == m_Theme.mediaFiles.size();
}

int MainWnd::Dialog(const wchar_t* skinFile, const wchar_t* text, const wchar_t* caption)
{
    // Ending on request, nobody may be there to answer (the display may be gone): the dialog
    // counts as closed by its own close button.
    if (m_Stop.IsEnding() || platform::IsDisplayLost()) {
        LogLine(L"dialog %ls passed over: the installer is ending", skinFile);
        return 2;
    }
    ui::SkinDescriptor skin = ui::SkinDescriptor::ForSkinFile(skinFile);
    skin.resourceType = m_Descriptor.resourceType;
    skin.resourceId = m_Descriptor.resourceId;
    skin.skinFolder = m_Descriptor.skinFolder;
    // A null text or caption is passed as no value rather than as an empty string.
    std::optional<std::wstring_view> shownText;
    std::optional<std::wstring_view> shownCaption;
    if (text != nullptr)
        shownText = text;
    if (caption != nullptr)
        shownCaption = caption;
    LogLine(L"dialog %ls", skinFile);
    // Callers treat 0 and 1 as the dialog's two choices and any other value as closed.
    const int result = ui::ShowMessageDialog(GetHWND(), skin, shownText, shownCaption);
    LogLine(L"dialog %ls: %d", skinFile, result);
    return result;
}

void MainWnd::OnTabSelect()
{
    const int page = CurrentPage();
    LogLine(L"page %d", page);
    // Pages 0 and 1 stop any slides and show their own background with title item 1. The finished
    // page shows title item 2 and stops the progress animation's timer. Any other page falls back
    // to the first background and title item 0.
    switch (page) {
    case 0:
    case 1:
        StopSlides();
        SetBackground(page == 0 ? L"res\\mainWnd\\bg1.png" : L"res\\mainWnd\\bg2.png");
        if (m_TitleTab != nullptr)
            m_TitleTab->SelectItem(1, true);
        break;
    case kProgressPage: {
        // The built-in picture until the theme's last one is ready to show (when all have come
        // and it decodes).
        SetBackground(L"res\\mainWnd\\bg3.png");
        // When the theme is already complete, the first slide is prepared now; otherwise the slide
        // timer started in OnInstall keeps looking.
        if (ThemeSlidesReady())
            PrepareFirstSlide();
        if (ui::SequenceLabel* animation = AsSequenceLabel(m_ProgressAnLb))
            animation->Start();
        break;
    }
    case kFinishedPage:
        if (m_TitleTab != nullptr)
            m_TitleTab->SelectItem(2, true);
        SetBackground(L"res\\mainWnd\\bg4.png");
        if (AsSequenceLabel(m_ProgressAnLb) != nullptr)
            m_PaintManager.KillTimer(m_ProgressAnLb, ui::FrameSequence::kTimerId);
        if (ui::SequenceLabel* finished = AsSequenceLabel(m_FinishedLbl))
            finished->Start();
        break;
    default:
        SetBackground(L"res\\mainWnd\\bg1.png");
        if (m_TitleTab != nullptr)
            m_TitleTab->SelectItem(0, true);
        break;
    }
    // The title group is hidden only on the progress page, and the back button is shown only on
    // page 1.
    if (m_TitleGrpCtn != nullptr)
        m_TitleGrpCtn->SetVisible(page != kProgressPage);
    if (m_BackBtn != nullptr)
        m_BackBtn->SetVisible(page == 1);
}

void MainWnd::AddNotifications()
{
    uikit::NotifyMap& map = m_NotifyMap;
    map.PushLayer();
    using Note = uikit::Notification;
    // Accepting the terms mirrors the check box onto the terms link and enables the custom button;
    // clearing the box disables that button again.
    map.Add(L"selectchanged", L"treatyCb", [this](Note&) {
        const bool accepted = IsSelected(m_TreatyCb);
        Select(m_TreatyBtn, accepted);
        if (m_CustomBtn != nullptr)
            m_CustomBtn->SetEnabled(accepted);
    });
    map.Add(L"selectchanged", L"treatyBtn", [this](Note&) {
        // The terms link is no switch: it goes back to what the check box says.
        if (IsSelected(m_TreatyBtn) != IsSelected(m_TreatyCb))
            Select(m_TreatyBtn, IsSelected(m_TreatyCb));
    });
    map.Add(L"tabselect", L"", [this](Note&) { OnTabSelect(); });
    map.Add(L"mouseenter", L"treatyCb", [this](Note&) { ShowTip(true); });
    // The tip appears over the default button only while the terms are not accepted.
    map.Add(L"mouseenter", L"defaultInstallBtn", [this](Note&) {
        if (!IsSelected(m_TreatyCb))
            ShowTip(true);
    });
    map.Add(L"mouseleave", L"treatyCb", [this](Note&) { ShowTip(false); });
    map.Add(L"mouseleave", L"defaultInstallBtn", [this](Note&) { ShowTip(false); });
    map.Add(L"timer", L"", [this](Note& note) { OnTimer(note.sender, note.wParam); });

    // The default install uses the default folder with both shortcuts; with the terms not
    // accepted, only the tip shows.
    map.Add(L"click", L"defaultInstallBtn", [this](Note&) {
        if (IsSelected(m_TreatyCb))
            StartInstall(DefaultInstallFolder(), true, true);
        else
            ShowTip(true);
    });
    map.Add(L"click", L"customeBtn", [this](Note&) {
        SelectPage(1);
        if (m_CustomInstallBtn != nullptr)
            m_CustomInstallBtn->SetFocus();
    });
    map.Add(L"click", L"treatyBtn",
            [this](Note&) { platform::OpenWithDesktop(m_Config.TermsUrl()); });
    map.Add(L"click", L"backBtn", [this](Note&) { SelectPage(0); });
    map.Add(L"click", L"chDirBtn", [this](Note&) { ChooseFolder(); });
    map.Add(L"click", L"customeInstallBtn", [this](Note&) { OnCustomInstall(); });
    map.Add(L"click", L"openProduceBtn", [this](Note&) {
        // Startup style 2 opens the product on this click; style 1 has already opened it on
        // success in OnInstallSucceeded.
        if (m_StartupStyle == 2)
            OpenProduct();
        Close(1);
    });
    map.Add(L"click", L"closebtn", [this](Note&) {
        // On the finished page the window closes without asking; elsewhere only a 0 from the exit
        // dialog closes it.
        if (CurrentPage() == kFinishedPage || Dialog(L"ExitTipWnd.xml", nullptr, nullptr) == 0)
            Close(1);
    });
    // Clicks on anything else go to the window base.
}

void MainWnd::ShowTip(bool visible)
{
    if (m_TipLbl != nullptr)
        m_TipLbl->SetVisible(visible);
}

void MainWnd::OnTimer(uikit::Control* sender, std::uintptr_t id)
{
    // The slide timer first ticks every kThemeWaitMs. It gives up once the theme has ended without
    // a full set of pictures, creates the slides on the first tick that finds them, and then shows
    // each picture as it becomes ready.
    if (sender != nullptr && sender == m_WinCtn && id == kSlideTimer) {
        if (!m_ThemeDone.load())
            return; // the theme may still come
        if (!ThemeSlidesReady()) {
            StopSlides();
            return;
        }
        if (!m_Slides) {
            PrepareFirstSlide();
            return;
        }
        if (std::optional<ui::ThemeSlides::Slide> slide = m_Slides->TakeReady()) {
            ShowSlide(*slide);
        } else if (m_Slides->NoneDecodes()) {
            LogLine(L"no picture of the theme decodes: the built-in background stays");
            StopSlides();
            return;
        } else {
            return; // still being made ready: shown at a later tick
        }
        if (m_SlidesRunning)
            return;
        m_SlidesRunning = true; // from now on at the theme's own pace
        // frameInterval is in seconds, clamped to 1..3600: 0 gives 1000 ms and 5 gives 5000 ms.
        // The timer is killed and set again so the new interval applies.
        const std::uint32_t interval =
            static_cast<std::uint32_t>(std::clamp(m_Theme.frameInterval, 1, 3600)) * 1000u;
        m_PaintManager.KillTimer(m_WinCtn, kSlideTimer);
        m_PaintManager.SetTimer(m_WinCtn, kSlideTimer, interval);
        return;
    }
    // The policy's deadline has passed. OnDeadline returns the next wait when another step
    // remains, and the timer is set again for it.
    if (sender != nullptr && sender == m_PaintManager.GetRoot() && id == kStopChildrenTimer) {
        m_PaintManager.KillTimer(sender, kStopChildrenTimer);
        if (!m_Session)
            return;
        if (const auto wait = m_Stop.OnDeadline(*m_Session))
            m_PaintManager.SetTimer(sender, kStopChildrenTimer,
                                    static_cast<std::uint32_t>(wait->count()));
        return;
    }
    // Both timers are killed on their first tick, so each fires once.
    if (sender != nullptr && sender == m_PaintManager.GetRoot() && id == kTopShowTimer) {
        platform::ShowWindow(GetHWND(), true, true);
        m_PaintManager.KillTimer(sender, kTopShowTimer);
    } else if (sender != nullptr && sender == m_PaintManager.GetRoot() && id == kAutoCloseTimer) {
        m_PaintManager.KillTimer(sender, kAutoCloseTimer);
        Close(1);
    }
}

void MainWnd::OnCustomInstall()
{
    std::wstring folder = ChosenInstallFolder();
    bool usePrevious = false;
    // The question comes only when a previous installation exists somewhere other than the chosen
    // folder: a result of 0 installs over the previous folder, and 1 keeps the choice.
    if (m_PreviousInstallationExists && !IsSameFolder(folder, m_Record.previousInstallFolder)) {
        switch (Dialog(L"InstalledPathTipWnd.xml", nullptr, nullptr)) {
        case 0:
            usePrevious = true;
            break;
        case 1:
            break;
        default:
            return; // closed by its own close button: nothing starts
        }
    }
    if (usePrevious)
        folder = m_Record.previousInstallFolder;
    StartInstall(folder, IsSelected(m_CreateDSCb), IsSelected(m_CreateQSCb));
}

void MainWnd::ChooseFolder()
{
    // The chooser is a program of its own; the window goes on painting while it is up, and a
    // request to end the installer closes it.
    const std::wstring start = FolderText();
    // The chooser, the result and the done flag are shared with the worker, which also gets a copy
    // of the window handle rather than this.
    auto chooser = std::make_shared<platform::FolderChooser>();
    auto choice = std::make_shared<platform::FolderChoice>();
    auto done = std::make_shared<std::atomic<bool>>(false);
    const platform::WindowHandle window = GetHWND();
    Utils::Thread worker(
        [chooser, choice, done, start, window](void*) {
            *choice = chooser->Choose(L"选择一个文件夹", platform::NearestExistingAncestor(start));
            done->store(true);
            platform::PostMessage(window, platform::kMsgApp, 0, 0); // wakes the pump
        },
        nullptr, L"");
    const bool started = worker.IsValid();
    // The window is disabled while the chooser is open, and it is enabled again only if the
    // installer is not ending.
    platform::EnableWindow(window, false);
    worker.Resume();
    // One message at a time: the worker's wake-up ends the wait as soon as the choice is in.
    while (started && !done->load() && !m_Stop.IsEnding() && Utils::PumpMessage(window)) {
    }
    // A chooser still open when the loop ends (the installer ending, or the pump failing) is
    // cancelled before the worker is joined, so Join does not wait on the user.
    if (!done->load())
        chooser->Cancel();
    worker.Join();
    if (!platform::IsWindow(window) || m_Stop.IsEnding())
        return; // the installer is ending: nothing more to ask or tell
    platform::EnableWindow(window, true);
    // If the worker failed to start or the system has no folder chooser, the user is asked to type
    // the folder instead; a chooser closed without a choice leaves the edit as it is.
    if (!started || !choice->available) {
        Dialog(L"MessageBox2Wnd.xml", L"未找到系统的文件夹选择窗口，请直接在输入框中输入安装位置。",
               kTipCaption);
        return;
    }
    if (choice->folder && m_InstallDirEdit != nullptr)
        m_InstallDirEdit->SetText(*choice->folder);
}

std::wstring MainWnd::FolderText() const
{
    // An edit showing its tip gives no text, so the tip is never taken as a folder.
    if (m_InstallDirEdit == nullptr || m_InstallDirEdit->ShowsTip())
        return {};
    return m_InstallDirEdit->GetText();
}

std::wstring MainWnd::DefaultInstallFolder() const
{
    // The previous folder is offered only while its uninstaller still exists as a file; otherwise
    // InstallSession's default applies.
    if (!m_Record.previousInstallFolder.empty() &&
        platform::PathExists(m_Record.previousUninstaller) &&
        !platform::IsDirectory(m_Record.previousUninstaller))
        return m_Record.previousInstallFolder;
    return InstallSession::DefaultFolder();
}

bool MainWnd::IsDefaultFolder(const std::wstring& text) const
{
    return IsSameFolder(DefaultInstallFolder(), text);
}

std::wstring MainWnd::ChosenInstallFolder() const
{
    std::wstring text = FolderText();
    // Blank text gives an empty folder, which StartInstall refuses.
    if (text.find_first_not_of(L" \t") == std::wstring::npos)
        return {}; // nothing typed is no folder
    // Typing the default folder, as compared by IsSameFolder, gives it back as it is, without the
    // product folder appended.
    if (IsDefaultFolder(text))
        return DefaultInstallFolder();
    const std::wstring home = platform::HomeFolder();
    constexpr wchar_t kSeparator = platform::kPathSeparator;
    const bool unixHome = kSeparator == L'/'; // "~" is the home folder where shells say so
    // With home "/home/u", "~/apps/" becomes "/home/u/apps/" and in the end
    // "/home/u/apps/QZPelinora". With "\" as the separator, "apps" becomes the home folder plus
    // "\apps\QZPelinora".
    if (unixHome && text == L"~")
        text = home;
    else if (unixHome && text.starts_with(L"~/"))
        text = home + text.substr(1);
    else if (!platform::IsAbsolutePath(text))
        text = home + kSeparator + text; // not from wherever the installer happened to start
    // Trailing separators are trimmed so that exactly one comes before the product folder; a
    // single "/" is kept.
    while (text.size() > 1 && (text.back() == L'/' || text.back() == kSeparator))
        text.pop_back();
    return text + kSeparator + kProductFolder;
}

bool MainWnd::StartInstall(const std::wstring& folder, bool desktopShortcut, bool startMenuShortcut)
{
    // Each refusal below calls OnInstall(false), which only enables the button again.
    if (m_CustomInstallBtn != nullptr)
        m_CustomInstallBtn->SetEnabled(false);
    // A folder the product's paths can't hold is refused as it is, never shortened.
    if (folder.size() >= platform::kMaxPath) {
        Dialog(L"MessageBox2Wnd.xml", L"安装路径过长，请选择较短的安装位置", kTipCaption);
        OnInstall(false);
        return false;
    }
    if (folder.empty() || !InstallSession::FolderCanBeMade(folder)) {
        Dialog(L"MessageBox2Wnd.xml", L"无效路径", kTipCaption);
        OnInstall(false);
        return false;
    }
    if (!InstallSession::HasRoomFor(folder)) {
        Dialog(L"MessageBox2Wnd.xml", L"当前磁盘剩余空间低于1GB，请修改安装路径", kTipCaption);
        OnInstall(false);
        return false;
    }
    m_InstallFolder = folder;
    const std::shared_ptr<ReportMailbox> mailbox = m_Mailbox;
    // The callback holds its own reference to the mailbox, not to the window, so reports never
    // reach the window directly from a worker.
    m_Session.reset(); // the last attempt's workers have ended with its outcome
    m_Session = std::make_unique<InstallSession>(
        InstallSettingsOf(m_Config), folder, m_Record, desktopShortcut, startMenuShortcut,
        [mailbox](int code, double value, const std::wstring& text) {
            mailbox->Push({code, value, text});
        });
    // With IsCheckNet, the session starts only when the probe's message reaches OnNetworkChecked;
    // without it, the session starts at once. Either way, true means a session was built, not that
    // it has started.
    if (m_Config.IsCheckNet) {
        // The probe may take its time: the window goes on meanwhile, and hears the result as a
        // message of its own.
        m_ProbeWorker.reset();
        m_ProbeWorker = std::make_unique<Utils::Thread>(
            [window = GetHWND()](void*) {
                platform::PostMessage(window, kNetworkCheckedMessage, Utils::CheckNetwork(), 0);
            },
            nullptr, L"ABDEF");
        m_ProbeWorker->Resume();
    } else {
        OnInstall(true);
    }
    return true;
}

void MainWnd::OnNetworkChecked(std::uint32_t result)
{
    // Only the upper 16 bits decide: 0x00000001 counts as reachable, 0x00010000 does not.
    const bool ok = (result >> 16) == 0;
    if (!ok)
        Dialog(L"MessageBox2Wnd.xml", L"当前网络环境较差，请在网络通畅时进行安装", kTipCaption);
    OnInstall(ok);
}

void MainWnd::OnInstall(bool ok)
{
    // Nothing starts on a refusal or when no session was built; the button is enabled again in
    // every case.
    if (ok && m_Session) {
        // The slides run once the theme has come with all its pictures; until then the timer
        // looks for them, and the built-in background stays.
        if (m_WinCtn != nullptr) {
            // The slide timer polls at kThemeWaitMs until the theme is complete; OnTimer later
            // switches it to the theme's own interval.
            m_SlidesRunning = false;
            m_PaintManager.SetTimer(m_WinCtn, kSlideTimer, kThemeWaitMs);
        }
        // The page being left is remembered so that a failed download returns to it.
        m_ReturnPage = CurrentPage();
        SelectPage(kProgressPage);
        m_Session->Start();
    }
    if (m_CustomInstallBtn != nullptr)
        m_CustomInstallBtn->SetEnabled(true);
}

std::intptr_t MainWnd::HandleMessage(std::uint32_t message, std::uintptr_t wParam,
                                     std::intptr_t lParam)
{
    if (message == kReportMessage) {
        OnReports();
        return 0;
    }
    if (message == kNetworkCheckedMessage) {
        OnNetworkChecked(static_cast<std::uint32_t>(wParam));
        return 0;
    }
    if (message == kTerminateMessage) {
        OnTerminationRequest(static_cast<int>(wParam), lParam == kDisplayLost);
        return 0;
    }
    // Nothing closes the window while it installs, except the end of a termination request.
    if (message == platform::kMsgClose && CurrentPage() == kProgressPage && !m_Stop.IsEnding())
        return 0;
    return InstallerWnd::HandleMessage(message, wParam, lParam);
}

int MainWnd::ExitCode() const
{
    // Without a termination request the code is 0. After a signal it is 128 plus the signal, so
    // signal 2 gives 130. For a lost display it is the policy's code for the outcome the session
    // ended with.
    if (!m_Stop.IsEnding())
        return 0;
    // Gone with its display, the window ends as a silent run would; on a signal, with it.
    return m_DisplayLost ? m_Stop.ExitCode(m_EndingOutcome) : 128 + m_Stop.Signal();
}

void MainWnd::OnTerminationRequest(int signal, bool displayLost)
{
    // The session is handed to the policy only on the progress page; on other pages no stage is
    // running.
    InstallSession* running = CurrentPage() == kProgressPage ? m_Session.get() : nullptr;
    const StopPolicy::Step step = m_Stop.Request(signal, running);
    // A further request while the installer is already ending is ignored.
    if (step == StopPolicy::Step::AlreadyEnding)
        return;
    m_DisplayLost = displayLost;
    if (displayLost)
        std::fputs("the display is gone: closing the installer\n", stderr);
    else
        std::fprintf(stderr, "signal %d: closing the installer\n", signal);
    // EndNow closes at once; otherwise, after kFinishGrace, the stop timer lets OnDeadline take
    // the next step.
    if (step == StopPolicy::Step::EndNow) {
        Close(1);
        return;
    }
    // The stage's outcome closes the window; until then the policy keeps its time.
    m_PaintManager.SetTimer(m_PaintManager.GetRoot(), kStopChildrenTimer,
                            static_cast<std::uint32_t>(StopPolicy::kFinishGrace.count()));
}

void MainWnd::OnReports()
{
    // Draining stops when handling a report has destroyed the window, as Close after an outcome
    // does; the reports left stay in the mailbox.
    while (const std::optional<InstallSession::Report> report = m_Mailbox->TryPop()) {
        OnReport(*report);
        if (!platform::IsWindow(GetHWND()))
            return;
    }
}

void MainWnd::ShowProgress(int percent)
{
    // The skin's format is the label's user data. Without one, a built-in text is used, and it
    // changes once 60 seconds have passed since kDownloadStarted started the stopwatch.
    std::wstring format = m_ProgressLb != nullptr ? m_ProgressLb->GetUserData() : std::wstring();
    if (format.empty())
        format = m_Stopwatch.Elapsed() > 60.0f ? L"正在安装中:%d%%，请耐心等待..."
                                               : L"正在安装中:%d%%，请稍候...";
    if (m_ProgressLb != nullptr)
        m_ProgressLb->SetText(FormatProgress(format, percent));
    if (m_InstallPrg != nullptr)
        m_InstallPrg->SetValue(percent);
}

void MainWnd::OnReport(const InstallSession::Report& report)
{
    if (!m_Session)
        return;
    // Follow runs before the switch, so Percent and the outcome already reflect this report.
    const std::optional<InstallSession::Outcome> outcome = m_Session->Follow(report);
    switch (report.code) {
    case report::kDownloadStarted:
        m_Stopwatch.Start();
        break;
    case report::kDownloadProgress:
    case report::kInstallProgress:
        ShowProgress(m_Session->Percent());
        break;
    case report::kExecutablePath:
        m_ProductExecutable = report.text;
        break;
    case report::kInstallPath:
        m_InstallFolder = report.text;
        break;
    case report::kStartUrl:
        m_StartAddress = report.text;
        break;
    case report::kStartupStyle:
        m_StartupStyle = static_cast<int>(report.value);
        break;
    case report::kTopShowDetention:
        // Values are clamped into the uint32 range before the cast: -5 gives 0 and 5e9 gives
        // 4294967295.
        m_TopShowDelay = static_cast<std::uint32_t>(std::clamp(report.value, 0.0, 4294967295.0));
        break;
    case report::kFinishCloseDetention:
        m_FinishCloseDelay =
            static_cast<std::uint32_t>(std::clamp(report.value, 0.0, 4294967295.0));
        break;
    case report::kMessage:
        Dialog(L"MessageBox1Wnd.xml", report.text.c_str(), L"消息");
        break;
    default:
        break;
    }
    if (!outcome)
        return;
    // While ending, the outcome is kept for ExitCode and the window closes without changing page
    // or showing a dialog.
    if (m_Stop.IsEnding()) {
        m_EndingOutcome = outcome;
        Close(1); // ending on request: no page, no dialog
        return;
    }
    switch (*outcome) {
    case InstallSession::Outcome::Installed:
        if (m_InstallPrg != nullptr) {
            m_InstallPrg->SetValue(100);
            std::vector<std::uint8_t> probe;
            // The finished foreground image is set only when the resource reads within 1 MiB (1 <<
            // 20); a skin without it keeps the current image.
            if (uikit::ResourceLocation::Read(L"res\\mainWnd\\installPrg3.png", 1 << 20, probe) ==
                uikit::ResourceLocation::ReadResult::Ok) {
                m_InstallPrg->SetForeImage(
                    L"file='res\\mainWnd\\installPrg3.png' corner='4,4,4,4'");
                m_InstallPrg->Invalidate();
            }
        }
        StopSlides();
        if (m_SoftNameLbl != nullptr) {
            m_SoftNameLbl->SetText(kDisplayName);
            m_SoftNameLbl->SetVisible(true);
        }
        SelectPage(kFinishedPage);
        OnInstallSucceeded();
        break;
    case InstallSession::Outcome::DownloadFailed:
        Dialog(L"NetworkTipWnd.xml", nullptr, nullptr);
        // A failed download returns to the page the install started from; a failed install shows
        // the session's text and goes to page 0.
        SelectPage(m_ReturnPage);
        break;
    case InstallSession::Outcome::InstallFailed:
        Dialog(L"MessageBox2Wnd.xml", report.text.c_str(), kTipCaption);
        SelectPage(0);
        break;
    case InstallSession::Outcome::RemoveFailed:
        // The job stops here; left on the progress page, which can't be closed, the user would
        // be stuck.
        Dialog(L"MessageBox2Wnd.xml", L"旧版本卸载失败，请关闭正在运行的 Tovanel 后重试",
               kTipCaption);
        SelectPage(0);
        break;
    // Stopped leaves the window as it is.
    case InstallSession::Outcome::Stopped:
        break;
    }
}

void MainWnd::OnInstallSucceeded()
{
    // The session has written the records.
    if (m_StartupStyle == 1)
        OpenProduct();
    uikit::Control* root = m_PaintManager.GetRoot();
    // A delay of 0 sets no timer, and larger delays are capped at kMaxTimerMs: 5000000000 from a
    // report is clamped to 4294967295 and then becomes 2147483647 ms.
    if (m_TopShowDelay != 0)
        m_PaintManager.SetTimer(root, kTopShowTimer, std::min(m_TopShowDelay, kMaxTimerMs));
    if (m_FinishCloseDelay != 0)
        m_PaintManager.SetTimer(root, kAutoCloseTimer, std::min(m_FinishCloseDelay, kMaxTimerMs));
}

void MainWnd::OpenProduct()
{
    // The start address opens in every case; the executable starts only when it exists as a file,
    // after pending messages have been pumped.
    platform::OpenWithDesktop(m_StartAddress);
    if (m_ProductExecutable.empty() || !platform::PathExists(m_ProductExecutable) ||
        platform::IsDirectory(m_ProductExecutable))
        return;
    Utils::PumpMessages(GetHWND());
    std::string error;
    platform::StartIndependent(m_ProductExecutable, {m_ProductExecutable}, error);
}

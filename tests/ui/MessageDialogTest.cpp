/*
 * Drives the modal message dialog from inside its own message loop. DialogDriver opens an owner
 * window, sets timer 1 on its body control and then calls ShowMessageDialog, which blocks. While
 * it blocks, the owner's timer notes still arrive. The onNote handler waits until ShownDialog
 * finds a painted dialog owned by the owner. It then records whether the owner is enabled and the
 * two label texts, and runs the test's action once. The tests check the result of each way to
 * close the dialog, which keys it ignores, when text and caption replace the markup, and the
 * shadow settings a window reads from the skin.
 */
#include "ui/MessageDialog.h"

#include "support/TestSupport.h"
#include "uikit/resources/ResourceLocation.h"
#include "uikit/window/WindowFixtures.h"

#include <gtest/gtest.h>

#include <functional>

using namespace ui;

namespace {

SkinDescriptor DialogSkin()
{
    // The resource path is global and must be set before the skin is described. The build-time
    // directory gets a trailing slash, and File makes the dialog load from disk.
    uikit::ResourceLocation::SetResourcePath(test::Wide(TOVANEL_DIALOG_SKIN_DIR "/"));
    SkinDescriptor skin = SkinDescriptor::ForSkinFile(L"MessageBox2Wnd.xml");
    skin.resourceType = uikit::UiResourceType::File;
    return skin;
}

// The paint manager of the window that has the focus: the dialog, once it is up and painted.
uikit::PaintManager* ShownDialog(platform::WindowHandle owner)
{
    // Picks a window that exists, is not the owner, is owned by it and already has an offscreen
    // surface. A tick that comes before the dialog has painted finds nothing, and the handler just
    // tries again on the next tick.
    for (uikit::PaintManager* manager : uikit::UiContext::Current().managers) {
        const platform::WindowHandle window = manager->GetPaintWindow();
        if (window != 0 && window != owner && platform::GetOwner(window) == owner &&
            manager->GetOffscreen() != nullptr)
            return manager;
    }
    return nullptr;
}

// Runs `act` on the dialog once it shows, from a timer of its owner (whose messages the
// dialog's modal loop keeps running), then returns what ShowMessageDialog returned.
class DialogDriver {
public:
    DialogDriver()
        : m_Owner(L"<Window size=\"400,300\"><VerticalLayout><Control "
                  L"name=\"body\"/></VerticalLayout></Window>")
    {
        test::UseOffscreenWindows();
        // EXPECT is used because gtest's ASSERT cannot be used in a constructor.
        EXPECT_NE(m_Owner.Open(), 0u);
    }

    int Show(std::function<void(uikit::PaintManager&)> act,
             std::optional<std::wstring_view> text = std::nullopt,
             std::optional<std::wstring_view> caption = std::nullopt)
    {
        uikit::Control* body = m_Owner.Find(L"body");
        bool acted = false;
        // The handler runs on every note of the owner. `acted` limits the action to the first
        // timer tick that finds the dialog.
        m_Owner.onNote = [&](const test::Note& note) {
            if (note.type != L"timer" || acted)
                return;
            uikit::PaintManager* dialog = ShownDialog(m_Owner.GetHWND());
            if (dialog == nullptr)
                return;
            acted = true;
            // Recorded before `act`, because a click in `act` closes the dialog and re-enables the
            // owner.
            ownerEnabled = platform::IsWindowEnabled(m_Owner.GetHWND());
            dialogText = dialog->FindControl(L"textLbl")->GetText();
            dialogCaption = dialog->FindControl(L"captionLbl")->GetText();
            act(*dialog);
        };
        // Started before ShowMessageDialog, because that call does not return until the dialog
        // closes. The handler is what ends it.
        m_Owner.GetPaintManager().SetTimer(body, 1, 5);
        const int result = ShowMessageDialog(m_Owner.GetHWND(), DialogSkin(), text, caption);
        m_Owner.GetPaintManager().KillTimer(body, 1);
        // `acted` stays false when the dialog closed or never showed before any tick found it.
        EXPECT_TRUE(acted);
        return result;
    }

    bool ownerEnabled = true;
    std::wstring dialogText;
    std::wstring dialogCaption;

private:
    // Declared before m_Owner, so the context is built first and destroyed last, outliving the
    // window.
    uikit::UiContext m_Context;
    test::TestWindow m_Owner;
};

// Moves the mouse to the control's center in the dialog's coordinates, then presses and releases
// the left button. A missing control fails the test and returns early.
void ClickIn(uikit::PaintManager& dialog, const wchar_t* name)
{
    uikit::Control* control = dialog.FindControl(name);
    ASSERT_NE(control, nullptr);
    const platform::Point at = test::CenterOf(*control);
    platform::SimulateMouseMove(dialog.GetPaintWindow(), at.x, at.y);
    platform::SimulateMouseButton(dialog.GetPaintWindow(), at.x, at.y, false, true);
    platform::SimulateMouseButton(dialog.GetPaintWindow(), at.x, at.y, false, false);
}

TEST(MessageDialogTest, EachButtonGivesItsResult)
{
    struct Case {
        const wchar_t* button;
        int result;
    } cases[] = {{L"okBtn", 0}, {L"cancelBtn", 1}, {L"closebtn", 2}};
    for (const Case& c : cases) {
        DialogDriver driver;
        EXPECT_EQ(driver.Show([&](uikit::PaintManager& dialog) { ClickIn(dialog, c.button); }),
                  c.result)
            << test::Utf8(c.button);
        EXPECT_FALSE(driver.ownerEnabled); // the owner waits while the dialog is up
    }
}

TEST(MessageDialogTest, EscapeDoesNothingAndClosingByOtherMeansKeepsOne)
{
    DialogDriver driver;
    EXPECT_EQ(driver.Show([](uikit::PaintManager& dialog) {
        // Escape goes straight to the dialog window, which should take no action on it.
        platform::SimulateKey(dialog.GetPaintWindow(), platform::kVkEscape, true);
        // Still up after the key (Escape would have closed it with 1): then clicked.
        ClickIn(dialog, L"okBtn");
    }),
              0);
    // Return presses the button with the focus: the first one, the close button, to begin with.
    DialogDriver pressing;
    EXPECT_EQ(pressing.Show([](uikit::PaintManager& dialog) {
        EXPECT_EQ(dialog.GetFocus(), dialog.FindControl(L"closebtn"));
        platform::SimulateKey(dialog.GetPaintWindow(), platform::kVkReturn, true);
    }),
              2);
    DialogDriver closing;
    EXPECT_EQ(closing.Show([](uikit::PaintManager& dialog) {
        // Posted rather than sent, so the close command arrives through the dialog's modal loop.
        // It gives 1, the same as Cancel.
        platform::PostMessage(dialog.GetPaintWindow(), platform::kMsgSysCommand, platform::kScClose,
                              0);
    }),
              1);
}

TEST(MessageDialogTest, TextAndCaptionReplaceTheMarkupsOnlyWhenGiven)
{
    DialogDriver given;
    // Both strings are given, so both labels show them in place of the skin's texts.
    given.Show([](uikit::PaintManager& dialog) { ClickIn(dialog, L"okBtn"); }, L"无效路径",
               L"温馨提示");
    EXPECT_EQ(given.dialogText, L"无效路径");
    EXPECT_EQ(given.dialogCaption, L"温馨提示");
    DialogDriver kept;
    // Nothing is given, so the markup's own text and caption stay.
    kept.Show([](uikit::PaintManager& dialog) { ClickIn(dialog, L"okBtn"); });
    EXPECT_EQ(kept.dialogText, L"Something to say.");
    EXPECT_EQ(kept.dialogCaption, L"Notice");
}

// InstallerWnd with its constructors and nothing added.
class ShadowProbe : public InstallerWnd {
public:
    using InstallerWnd::InstallerWnd;
};

TEST(MessageDialogTest, ShadowSettingsComeFromTheWindowsAttributes)
{
    test::UseOffscreenWindows();
    uikit::UiContext context;
    ShadowProbe window(DialogSkin());
    ASSERT_NE(window.Create(0, L"probe", 0, 0, 100, 100), 0u);
    const uikit::WindowShadow::Settings& settings = window.GetShadow().GetSettings();
    // Each value is read from the attributes in the dialog skin's markup.
    EXPECT_EQ(settings.size, 6);
    EXPECT_EQ(settings.darkness, 120);
    EXPECT_EQ(settings.x, 3); // any one separator between the numbers
    EXPECT_EQ(settings.y, 4);
    EXPECT_EQ(settings.color, 0x203040u);
    EXPECT_FALSE(window.GetShadow().HasImage()); // corners without an image are ignored
#ifdef _WIN32
    EXPECT_NE(window.GetShadow().GetShadowWindow(), 0u); // layered windows always show alpha
#else
    EXPECT_EQ(window.GetShadow().GetShadowWindow(), 0u); // no compositing manager offscreen
#endif
}

} // namespace

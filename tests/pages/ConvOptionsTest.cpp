// The options dialogs of the output formats in their host, and the host's windowless save.
#include "FakeTaskObject.h"
#include "PageFixture.h"
#include "ui_driver.h"
#include <CAdvancedConvOpDlg.h>
#include <CConvOpSTLDlg.h>
#include <CDPIHelper.h>
#include <VaultErrorTexts.h>
#include <functional>
#include <limits>

namespace
{
// One row of an expectation table: an option's stored name, the variant type it must be stored
// with, and its value. The tests build a variant from the value, change it to the type and compare
// it with what the save stored.
struct Option
{
    const wchar_t *name;
    VARTYPE vt;
    // A double holds booleans, integers and reals alike, so one table serves all three types. A
    // true boolean is written as -1 because that is VARIANT_TRUE; the change to VT_BOOL would turn
    // any other non-zero number into the same value.
    double value;
};

// Every option a new task gets from the windowless save, with its initial value.
const Option kInitialOptions[] = {
    {L"PdfInColor", VT_BOOL, -1}, {L"PdfEmbedFonts", VT_BOOL, -1}, {L"PdfHighQuality", VT_BOOL, 0},
    {L"PdfPrintHeaderFooter", VT_BOOL, 0}, {L"PdfUsePrinterLineWeights", VT_BOOL, -1},
    {L"PvdrwOkayToMeasure", VT_BOOL, 0}, {L"PvdrwAllowExportOfSTL", VT_BOOL, 0},
    {L"PvdrwSaveShadedData", VT_BOOL, -1}, {L"PvdrwSaveBOM", VT_BOOL, -1},
    {L"PvdrwSaveMotionStudies", VT_BOOL, -1}, {L"PvdrwRecalcMotionStudies", VT_BOOL, -1},
    {L"PvdrwSaveMotionStudiesToAllConfs", VT_BOOL, 0},
    {L"VrmlOutputAsUnit", VT_I4, 0}, {L"VrmlSaveAssemblyAsOneFile", VT_BOOL, 0},
    {L"AcisGeometry", VT_I4, 0}, {L"AcisOutputAsUnit", VT_I4, 0}, {L"AcisVersion", VT_I4, 18},
    {L"ParasolidVersion", VT_I4, 17}, {L"ParasolidFlattenHierarchy", VT_BOOL, 0},
    {L"IgesExportSolidSurface", VT_BOOL, -1}, {L"IgesRepresentation", VT_I4, 0},
    {L"IgesExportWireframe", VT_BOOL, 0}, {L"IgesCurveRepresentation", VT_I4, 0}, {L"IgesSystem", VT_I4, 0},
    {L"IgesExportFreeCurves", VT_BOOL, -1}, {L"IgesExportSketchEntities", VT_BOOL, 0},
    {L"IgesHighCurveAccuracy", VT_BOOL, -1}, {L"IgesComponentsIntoOneFile", VT_BOOL, -1},
    {L"IgesFlattenAssemblyHierarchy", VT_BOOL, -1},
    {L"StepGeometry", VT_I4, 0}, {L"StepVersion", VT_I4, 203},
    {L"StlOutputAs", VT_BOOL, -1}, {L"StlOutputAsUnit", VT_I4, 0}, {L"StlQuality", VT_I4, 1},
    {L"StlDontTranslatePositive", VT_BOOL, 0}, {L"StlComponentsIntoOneFile", VT_BOOL, 0},
    {L"StlCheckForInterferences", VT_BOOL, 0}, {L"StlCustomDeviation", VT_R8, 100.0},
    {L"StlCustomAngle", VT_R8, 5.0},
    {L"TifImageType", VT_I4, 1}, {L"TifCompressionScheme", VT_I4, 0},
};

// The formats the conversion settings page saves without window, in its order.
const unsigned long kSavedFormats[] = {5, 10, 22, 3, 16, 17, 13, 18, 19, 20, 6};

// Reaches the host dialog in two ways: runHost opens it modally and lets a script act as the user,
// while saveWithoutWindow loads and saves one format without any window. Both work on mSetup, so
// what one call stores is what the next one loads within the same test.
class ConvOptionsTest : public PageTest
{
protected:
    using Script = std::function<void(DialogScript &host, DialogScript &options)>;

    // Opens the host for one format and returns what DoModal returned, IDOK or IDCANCEL in these
    // tests. The script runs while the dialog is open and must end by closing it, or DoModal does
    // not come back.
    INT_PTR runHost(unsigned long format, const wchar_t *displayName, Script script)
    {
        CAdvancedConvOpDlg host(mSetup, format, displayName, mVault, nullptr, 1);
        // The handler has to be registered before DoModal, which blocks until the dialog closes.
        // Capturing the script by reference works because this function is still running whenever
        // the handler is called.
        ui.OnDialog([&](DialogScript &d) {
            // 32770 is the class atom of Windows dialogs. The options page is thus found as the
            // first child of the host that is itself a dialog, and the script gets one driver for
            // the host's buttons and one for the page's controls.
            DialogScript options(FindWindowExW(d.Window(), nullptr, MAKEINTATOM(32770), nullptr));
            script(d, options);
        });
        return host.DoModal();
    }

    // The host is a temporary that lives for this one statement, so each call loads its values
    // afresh from mSetup. Nothing passes from one format to the next except through the stored
    // options.
    void saveWithoutWindow(unsigned long format)
    {
        CAdvancedConvOpDlg(mSetup, format, L"", mVault, nullptr, 0).mvSaveWithoutWindow();
    }

    // Holds the answers queued for dialogs, message boxes and menus, and the list of message boxes
    // that were shown. The test framework builds a new fixture for each test, so the box counts
    // checked below start from zero.
    UiDriver ui;
};

// Plays the notification an up-down control sends to its parent before its position changes. The
// page's own handler then does the stepping, so a test covers both the handler and the text it
// writes to the field.
void spin(DialogScript &d, int spinId, int delta)
{
    NMUPDOWN change = {};
    change.hdr.hwndFrom = d.Item(spinId);
    change.hdr.idFrom = spinId;
    change.hdr.code = UDN_DELTAPOS;
    change.iDelta = delta;
    // The message goes to the page, as the parent of the spin control. SendMessageW returns after
    // the handler has run, so the field's new text can be checked on the next line.
    SendMessageW(d.Window(), WM_NOTIFY, spinId, reinterpret_cast<LPARAM>(&change));
}
} // namespace

// Saves each format once on a task that holds nothing but one ACIS value, then compares the whole
// table. A missing option, a wrong type and a wrong initial value all fail here, with the option's
// name in the message.
TEST_F(ConvOptionsTest, WindowlessSaveWritesEveryOptionWithItsInitialValueOrWhatIsStored)
{
    Store(L"AcisVersion", L"9"); // held: converted and kept
    for (unsigned long format : kSavedFormats)
        saveWithoutWindow(format);
    EXPECT_TRUE(ui.MessageBoxes().empty());
    for (const Option &option : kInitialOptions)
    {
        // The stored text "9" has to come back as the integer 9 instead of the initial 18. This
        // shows that the save converts a value it finds and does not replace it with the initial
        // one.
        double expected = wcscmp(option.name, L"AcisVersion") == 0 ? 9 : option.value;
        _variant_t value(expected);
        // Gives the expected double the type of the option: -1.0 becomes VARIANT_TRUE, 18.0
        // becomes the integer 18, and 100.0 stays a double.
        value.ChangeType(option.vt);
        EXPECT_TRUE(IsVariant(Stored(option.name), option.vt, value)) << option.name;
    }
}

// A value that cannot be read is shown as an error; the windowless save then writes nothing, so
// that no stored option is lost.
TEST_F(ConvOptionsTest, AnUnreadableValueStopsTheLoadAndTheWindowlessSave)
{
    // The text "abc" has no integer value, so converting it fails with DISP_E_TYPEMISMATCH, the
    // code whose message is expected below.
    Store(L"AcisGeometry", L"abc");
    // A readable value that differs from the initial 18. If the save went on with initial values
    // after the failed load, the check for 9 at the end would notice it.
    Store(L"AcisVersion", 9L);
    // The answer is queued first because the box comes up inside the save, which cannot return
    // until the box is closed.
    ui.OnMessageBox(IDOK);
    saveWithoutWindow(3);
    ASSERT_EQ(1u, ui.MessageBoxes().size());
    EXPECT_EQ(std::wstring(goGetErrorMessage(DISP_E_TYPEMISMATCH)), ui.MessageBoxes()[0].text);
    EXPECT_TRUE(IsVariant(Stored(L"AcisGeometry"), VT_BSTR, L"abc"));
    // This option was not stored before the save, so an empty variant proves that the save did not
    // write even the options that had no error of their own.
    EXPECT_EQ(VT_EMPTY, Stored(L"AcisOutputAsUnit").vt);
    EXPECT_TRUE(IsVariant(Stored(L"AcisVersion"), VT_I4, 9L));
}

// A write that fails part way is shown: the options before it in name order are written, the others not.
TEST_F(ConvOptionsTest, AWriteFailingPartWayIsShownAndEndsTheWriting)
{
    StrictTaskObject task(FakeTaskObject::e_answersSetup);
    std::vector<std::wstring> written;
    // S_FALSE stands for a value that is not there. The load must take it as a new task and not as
    // a failure, since the writes recorded below happen only if the save goes on after reading.
    EXPECT_CALL(task, ReadSetupValue(testing::_, testing::_)).WillRepeatedly(testing::Return(S_FALSE));
    // The name is recorded before the result is chosen, so the write that fails is in the list as
    // well.
    EXPECT_CALL(task, WriteSetupValue(testing::_, testing::_)).WillRepeatedly(testing::Invoke([&](BSTR name, VARIANT) {
        written.push_back(name);
        return written.back() == L"PdfInColor" ? E_ACCESSDENIED : S_OK;
    }));
    ui.OnMessageBox(IDOK);
    CAdvancedConvOpDlg(task.mpUnknown(), 5, L"", mVault, nullptr, 0).mvSaveWithoutWindow();
    // In name order PdfInColor comes third, after PdfEmbedFonts and PdfHighQuality.
    // PdfPrintHeaderFooter and PdfUsePrinterLineWeights come after it and must be absent, which
    // shows that the writing stops at the first error.
    EXPECT_EQ((std::vector<std::wstring>{L"PdfEmbedFonts", L"PdfHighQuality", L"PdfInColor"}), written);
    ASSERT_EQ(1u, ui.MessageBoxes().size());
    EXPECT_EQ(std::wstring(goGetErrorMessage(E_ACCESSDENIED)), ui.MessageBoxes()[0].text);
}

// Each stored value differs from the option's initial value once converted: 2 becomes true where
// the initial value is false, "0" becomes false where it is true, and 2.0 becomes 2 where it is 1.
// A save that ignored the stored values would therefore fail every check.
TEST_F(ConvOptionsTest, StoredValuesOfOtherTypesAreConverted)
{
    Store(L"PdfHighQuality", 2L);     // any non-zero integer is true
    Store(L"PdfInColor", L"0");
    Store(L"TifImageType", 2.0);
    saveWithoutWindow(5);
    saveWithoutWindow(20);
    EXPECT_TRUE(IsVariant(Stored(L"PdfHighQuality"), VT_BOOL, _variant_t(true)));
    EXPECT_TRUE(IsVariant(Stored(L"PdfInColor"), VT_BOOL, _variant_t(false)));
    EXPECT_TRUE(IsVariant(Stored(L"TifImageType"), VT_I4, 2L));
}

// The caption takes the part of the display name before its bracketed file pattern, so "STL
// (*.stl)" gives "STL". A name without such a pattern, like "Adobe PDF", leaves the brackets in
// the caption empty.
TEST_F(ConvOptionsTest, CaptionNamesTheFormatAndHelpTopicsFollowTheTable)
{
    const struct
    {
        unsigned long format;
        const wchar_t *displayName, *caption, *help;
    } cases[] = {
        {19, L"STL (*.stl)", L"Advanced Scripting Options (STL)", L"ConvOpSTLDlg"},
        {10, L"Pictova (*.pvprt; *.pvasm; *.pvdrw)", L"Advanced Scripting Options (Pictova)", L"ConvOpPictovaDlg"},
        {5, L"Adobe PDF", L"Advanced Scripting Options ()", L"ConvOpPDFDlg"},
        {18, L"STEP (*.step; *.stp)", L"Advanced Scripting Options (STEP)", L"ConvOpStepDlg"},
    };
    for (const auto &c : cases)
    {
        // Declared outside the script because the window is gone once runHost returns. The script
        // copies what it sees into these variables and the checks follow after the dialog is
        // closed.
        std::wstring caption;
        int hostWidth = 0;
        EXPECT_EQ(IDCANCEL, runHost(c.format, c.displayName, [&](DialogScript &host, DialogScript &) {
                      caption = host.Caption();
                      RECT rect;
                      GetWindowRect(host.Window(), &rect);
                      hostWidth = rect.right - rect.left;
                      host.Click(IDCANCEL);
                  }));
        EXPECT_EQ(c.caption, caption);
        // The minimum width of 480 is scaled to the screen's resolution, so the check holds on
        // displays with another DPI setting too.
        EXPECT_GE(hostWidth, CDPIHelper::get()->scaleX(480));
        EXPECT_STREQ(c.help, CAdvancedConvOpDlg::mpszHelpTopic(c.format));
    }
    // Formats 8 and 9 share one options page and therefore one help topic. Format 1 below gets the
    // topic of the host itself.
    for (unsigned long format : {8u, 9u})
        EXPECT_STREQ(L"ConvOpDWG_DXFDlg", CAdvancedConvOpDlg::mpszHelpTopic(format));
    EXPECT_STREQ(L"AdvancedConvOpDlg", CAdvancedConvOpDlg::mpszHelpTopic(1));
}

// Runs the same steps twice, first closing with Cancel and then with OK. Cancel has to come first:
// it must leave the store empty, so that the second round starts from the same initial values as
// the first.
TEST_F(ConvOptionsTest, ResetAllShowsTheDefaultsAndOnlyOkWritesThem)
{
    for (int answer : {IDCANCEL, IDOK})
    {
        EXPECT_EQ(answer, runHost(22, L"VRML (*.wrl)", [&](DialogScript &host, DialogScript &options) {
                      // The value a new task starts with and the default that Reset All shows are
                      // different things here: the unit starts as Millimeters, stored as 0, and is
                      // reset to Meters, stored as 2. The check box likewise starts cleared and is
                      // reset to checked.
                      EXPECT_EQ(L"Millimeters", options.ComboText(IDC_OPT_UNIT, options.ComboSelection(IDC_OPT_UNIT)));
                      EXPECT_FALSE(options.IsChecked(IDC_OPT_CHECK));
                      host.Click(IDC_HOST_RESET_ALL);
                      EXPECT_EQ(L"Meters", options.ComboText(IDC_OPT_UNIT, options.ComboSelection(IDC_OPT_UNIT)));
                      EXPECT_TRUE(options.IsChecked(IDC_OPT_CHECK));
                      host.Click(answer);
                  }));
        if (answer == IDCANCEL)
        {
            EXPECT_EQ(VT_EMPTY, Stored(L"VrmlOutputAsUnit").vt);
        }
    }
    EXPECT_TRUE(IsVariant(Stored(L"VrmlOutputAsUnit"), VT_I4, 2L));
    EXPECT_TRUE(IsVariant(Stored(L"VrmlSaveAssemblyAsOneFile"), VT_BOOL, _variant_t(true)));
}

// Walks through the STL page in one session: first the initial state, then the controls that
// depend on others, then the spin buttons, and at last what OK stores.
TEST_F(ConvOptionsTest, StlShowsItsInitialValuesAndStepsTheTolerances)
{
    EXPECT_EQ(IDOK, runHost(19, L"STL (*.stl)", [&](DialogScript &host, DialogScript &o) {
                  EXPECT_TRUE(o.IsChecked(IDC_STL_BINARY));
                  EXPECT_EQ(L"Millimeters", o.ComboText(IDC_OPT_UNIT, o.ComboSelection(IDC_OPT_UNIT)));
                  EXPECT_TRUE(o.IsChecked(IDC_STL_COARSE));
                  EXPECT_EQ(L"100.0 %", o.Text(IDC_STL_DEVIATION));
                  EXPECT_EQ(L"5.00000000 deg", o.Text(IDC_STL_ANGLE));
                  // The tolerance fields and their spin buttons belong to the custom quality. The
                  // page opens with the coarse quality, so all four must be disabled until the
                  // custom radio is chosen.
                  for (int id : {IDC_STL_DEVIATION, IDC_STL_ANGLE, IDC_STL_DEVIATION_SPIN, IDC_STL_ANGLE_SPIN})
                      EXPECT_FALSE(o.IsEnabled(id)) << id;
                  // The interference check depends on the box for one file, which starts cleared.
                  // It becomes available further down, once that box has been clicked.
                  EXPECT_FALSE(o.IsEnabled(IDC_STL_INTERFERENCES));
                  o.ChooseRadio(IDC_STL_CUSTOM);
                  EXPECT_TRUE(o.IsEnabled(IDC_STL_ANGLE));
                  // A positive delta lowers the value. The angle moves by a twelfth of a degree,
                  // so 5 degrees, or 60 twelfths, becomes 59 twelfths, shown as 4.91666667.
                  spin(o, IDC_STL_ANGLE_SPIN, 1);
                  EXPECT_EQ(L"4.91666667 deg", o.Text(IDC_STL_ANGLE));
                  // A negative delta raises the value, but 100 percent is the upper limit, so the
                  // text stays as it is. The positive delta after it then takes one tenth off.
                  spin(o, IDC_STL_DEVIATION_SPIN, -1);
                  EXPECT_EQ(L"100.0 %", o.Text(IDC_STL_DEVIATION));
                  spin(o, IDC_STL_DEVIATION_SPIN, 1);
                  EXPECT_EQ(L"99.9 %", o.Text(IDC_STL_DEVIATION));
                  o.ChooseRadio(IDC_STL_ASCII);
                  o.Click(IDC_STL_ONE_FILE);
                  EXPECT_TRUE(o.IsEnabled(IDC_STL_INTERFERENCES));
                  o.SelectCombo(IDC_OPT_UNIT, 3);
                  host.Click(IDOK);
              }));
    // The options changed above with their new values, together with the interference option,
    // which was enabled but not checked and so must still be false. The angle is compared
    // separately because it needs a tolerance.
    const Option written[] = {
        {L"StlOutputAs", VT_BOOL, 0}, {L"StlOutputAsUnit", VT_I4, 3}, {L"StlQuality", VT_I4, 3},
        {L"StlComponentsIntoOneFile", VT_BOOL, -1}, {L"StlCheckForInterferences", VT_BOOL, 0},
        {L"StlCustomDeviation", VT_R8, 99.9},
    };
    for (const Option &option : written)
    {
        _variant_t value(option.value);
        value.ChangeType(option.vt);
        EXPECT_TRUE(IsVariant(Stored(option.name), option.vt, value)) << option.name;
    }
    _variant_t angle = Stored(L"StlCustomAngle");
    EXPECT_EQ(VT_R8, angle.vt);
    // The expected number is 59/12 rounded to eight decimals, about 3.3e-9 away from the exact
    // fraction. The tolerance accepts the exact fraction as well as the number read back from the
    // text.
    EXPECT_NEAR(4.91666667, angle.dblVal, 1e-8);
}

// Calls the two step functions directly, without a dialog. For the angle only the direction of the
// delta counts: from 5.0, both 0 and -3 go up one twelfth to 5.08333333. For the deviation the
// size counts too: -2 raises 50.0 by two tenths to 50.2.
TEST(StlSpin, StepsOnTheTwelfthDegreeGridWithinItsLimits)
{
    const struct
    {
        double from;
        int delta;
        // The expected result after the limits of 0.5 and 30 are applied: 40.0 comes down to 30.0
        // and 0.2 comes up to 0.5. A value off the grid lands on it, as 0.55 stepped down gives
        // 0.5, which is six twelfths.
        double angle;
    } angles[] = {{5.0, 1, 4.91666667}, {5.0, 0, 5.08333333}, {5.0, -3, 5.08333333},
                  {40.0, 1, 30.0}, {0.2, 0, 0.5}, {0.55, 1, 0.5}};
    // The table gives eight decimals, so an expected value can be off by up to 5e-9 from the true
    // twelfth. A smaller tolerance could reject correct results.
    for (const auto &c : angles)
        EXPECT_NEAR(c.angle, gdStlAngleStep(c.from, c.delta), 5e-9) << c.from << " " << c.delta;
    const struct
    {
        double from;
        int delta;
        double deviation;
    } deviations[] = {{100.0, -1, 100.0}, {100.0, 1, 99.9}, {0.05, 1, 0.0}, {50.0, -2, 50.2}};
    for (const auto &c : deviations)
        EXPECT_NEAR(c.deviation, gdStlDeviationStep(c.from, c.delta), 1e-12) << c.from << " " << c.delta;
}

// A field that reads as no finite number still steps inside the limits.
TEST(StlSpin, NonFiniteAndHugeFieldsStepInsideTheLimits)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const struct
    {
        double from;
        int delta;
        double angle;
    } angles[] = {{nan, 1, 0.5}, {nan, 0, 0.5}, {inf, 1, 30.0}, {1e300, 0, 30.0}, {-inf, 1, 0.5}, {-1e300, 0, 0.5}};
    // Compared exactly, since each result is one of the limits and carries no rounding.
    // Not-a-number goes to the lower limit whatever the direction, while infinities and huge
    // values go to the limit on their own side.
    for (const auto &c : angles)
        EXPECT_EQ(c.angle, gdStlAngleStep(c.from, c.delta)) << c.from << " " << c.delta;
    EXPECT_EQ(0.0, gdStlDeviationStep(nan, 1));
    EXPECT_EQ(100.0, gdStlDeviationStep(inf, 1));
}

// The angle is refused outside its range, however the message box is closed; the host stays open.
TEST_F(ConvOptionsTest, StlAngleOutsideItsRangeIsRefused)
{
    // The rows lie right at the edges: 30.0000057 and 0.49999943 are accepted, 30.0000058 and
    // 0.4999994 are not. The unit may be typed or left out. Refused rows come first because the
    // check after each row expects an empty store, which an accepted row would fill.
    const struct
    {
        const wchar_t *typed;
        bool accepted;
        int boxAnswer; // the box has only OK
    } cases[] = {
        {L"30.0000058 deg", false, IDOK}, {L"0.4999994", false, IDOK}, {L"nan deg", false, IDOK},
        {L"inf", false, IDOK}, {L"30.0000057 deg", true, 0}, {L"0.49999943", true, 0},
    };
    for (const auto &c : cases)
    {
        runHost(19, L"STL (*.stl)", [&](DialogScript &host, DialogScript &o) {
            o.ChooseRadio(IDC_STL_CUSTOM);
            o.SetText(IDC_STL_ANGLE, c.typed);
            // An answer is queued only for rows that must be refused. An accepted row queues none,
            // and the count of boxes at the end confirms that it showed none.
            if (!c.accepted)
                ui.OnMessageBox(c.boxAnswer);
            host.Click(IDOK);
            // After a refusal the dialog is still open and has to be cancelled, otherwise the
            // modal loop would wait forever and runHost would not return.
            EXPECT_EQ(!c.accepted, host.IsOpen()) << c.typed;
            if (host.IsOpen())
                host.Click(IDCANCEL);
        });
        _variant_t angle = Stored(L"StlCustomAngle");
        // Cancel must not store the angle that was refused, so the option stays empty until the
        // first accepted row writes it as a double.
        EXPECT_EQ(c.accepted ? VT_R8 : VT_EMPTY, angle.vt) << c.typed;
    }
    ASSERT_EQ(4u, ui.MessageBoxes().size());
    for (const auto &box : ui.MessageBoxes())
        EXPECT_EQ(L"Please enter angle tolerance value greater than or equal to 0.49999943 and less than or equal to "
                  L"30.0000057",
                  box.text);
}

// Reset All returns the quality to coarse, which disables the tolerance fields again. The typed 12
// degrees never went through OK or a spin button, so redrawing the field brings back the 5 degrees
// loaded at the start.
TEST_F(ConvOptionsTest, StlResetAllKeepsTheTolerances)
{
    runHost(19, L"STL (*.stl)", [&](DialogScript &host, DialogScript &o) {
        o.ChooseRadio(IDC_STL_CUSTOM);
        o.SetText(IDC_STL_ANGLE, L"12 deg");
        host.Click(IDC_HOST_RESET_ALL);
        EXPECT_TRUE(o.IsChecked(IDC_STL_COARSE));
        EXPECT_FALSE(o.IsChecked(IDC_STL_CUSTOM));
        EXPECT_FALSE(o.IsEnabled(IDC_STL_ANGLE));
        EXPECT_EQ(L"5.00000000 deg", o.Text(IDC_STL_ANGLE)); // the member, not what was typed
        host.Click(IDCANCEL);
    });
}

// One stored number stands for two controls: 0 is the solid radio, 1 is the curves radio with the
// box cleared, and 2 is the curves radio with the box checked. The test starts at 2, saves 0,
// loads that again and saves 1, for both formats.
TEST_F(ConvOptionsTest, GeometryChoiceOfAcisAndStep)
{
    const struct
    {
        unsigned long format;
        const wchar_t *key;
        int solid, curves;
    } dialogs[] = {{3, L"AcisGeometry", IDC_ACIS_SOLID, IDC_ACIS_CURVES},
                   {18, L"StepGeometry", IDC_STEP_SOLID, IDC_STEP_CURVES}};
    for (const auto &g : dialogs)
    {
        Store(g.key, 2L);
        runHost(g.format, L"", [&](DialogScript &host, DialogScript &o) {
            EXPECT_TRUE(o.IsChecked(g.curves));
            EXPECT_TRUE(o.IsChecked(IDC_OPT_CHECK));
            EXPECT_TRUE(o.IsEnabled(IDC_OPT_CHECK));
            o.ChooseRadio(g.solid);
            // The box only adds to the curves choice, so choosing solid disables it. OK must then
            // store 0 although the box was checked when the page opened.
            EXPECT_FALSE(o.IsEnabled(IDC_OPT_CHECK));
            host.Click(IDOK);
        });
        EXPECT_TRUE(IsVariant(Stored(g.key), VT_I4, 0L));
        runHost(g.format, L"", [&](DialogScript &host, DialogScript &o) {
            EXPECT_TRUE(o.IsChecked(g.solid));
            EXPECT_FALSE(o.IsEnabled(IDC_OPT_CHECK));
            o.ChooseRadio(g.curves);
            EXPECT_TRUE(o.IsEnabled(IDC_OPT_CHECK));
            // The page was loaded from 0, which says nothing about the box, so it shows up
            // cleared. Curves with a cleared box is what gives the 1 checked below.
            EXPECT_FALSE(o.IsChecked(IDC_OPT_CHECK));
            host.Click(IDOK);
        });
        EXPECT_TRUE(IsVariant(Stored(g.key), VT_I4, 1L));
    }
}

// A combo box item carries its own value, which need not be its position. In the ACIS list the two
// agree, as item 9 is stored as 9, but in the sorted IGES list the first item is stored as 4.
TEST_F(ConvOptionsTest, ComboItemsCarryTheirValues)
{
    runHost(3, L"ACIS (*.sat)", [&](DialogScript &host, DialogScript &o) {
        EXPECT_EQ(L"18.0", o.ComboText(IDC_OPT_VERSION, 0));
        EXPECT_EQ(L"1.6", o.ComboText(IDC_OPT_VERSION, 18));
        o.SelectCombo(IDC_OPT_VERSION, 9); // "8.0"
        host.Click(IDOK);
    });
    EXPECT_TRUE(IsVariant(Stored(L"AcisVersion"), VT_I4, 9L));
    runHost(3, L"ACIS (*.sat)", [&](DialogScript &host, DialogScript &o) {
        EXPECT_EQ(L"8.0", o.ComboText(IDC_OPT_VERSION, o.ComboSelection(IDC_OPT_VERSION)));
        host.Click(IDCANCEL);
    });
    // A sorted list still selects by value; a value no item carries shows none and is kept.
    Store(L"IgesSystem", 42L);
    runHost(13, L"IGES (*.igs)", [&](DialogScript &host, DialogScript &o) {
        EXPECT_EQ(L"Bounded Surface (type 143)", o.ComboText(IDC_IGES_REPRESENTATION, 0));
        // The initial value is 0, yet the item selected for it is not the first one in the sorted
        // list. A selection by position would show the bounded surface here.
        EXPECT_EQ(L"Trimmed Surface (type 144)",
                  o.ComboText(IDC_IGES_REPRESENTATION, o.ComboSelection(IDC_IGES_REPRESENTATION)));
        EXPECT_EQ(CB_ERR, o.ComboSelection(IDC_IGES_SYSTEM));
        o.SelectCombo(IDC_IGES_REPRESENTATION, 0);
        // Clearing the box disables the list of representations, but the item chosen just before
        // is still saved, as the 4 checked below shows.
        o.Click(IDC_OPT_CHECK);
        EXPECT_FALSE(o.IsEnabled(IDC_IGES_REPRESENTATION));
        host.Click(IDOK);
    });
    EXPECT_TRUE(IsVariant(Stored(L"IgesRepresentation"), VT_I4, 4L));
    EXPECT_TRUE(IsVariant(Stored(L"IgesExportSolidSurface"), VT_BOOL, _variant_t(false)));
    EXPECT_TRUE(IsVariant(Stored(L"IgesSystem"), VT_I4, 42L));
}

// The motion study box is on at first, so the first click turns it off and must disable all three
// dependent controls. Each later pair of clicks turns it off and on again to see what comes back.
TEST_F(ConvOptionsTest, PictovaMotionStudyChoicesFollowTheirBox)
{
    runHost(10, L"Pictova (*.pvprt)", [&](DialogScript &host, DialogScript &o) {
        EXPECT_TRUE(o.IsChecked(IDC_PV_LAST_CONF));
        EXPECT_TRUE(o.IsEnabled(IDC_PV_RECALC));
        o.Click(IDC_PV_MOTION);
        for (int id : {IDC_PV_ALL_CONFS, IDC_PV_LAST_CONF, IDC_PV_RECALC})
            EXPECT_FALSE(o.IsEnabled(id)) << id;
        o.Click(IDC_PV_MOTION);
        o.ChooseRadio(IDC_PV_ALL_CONFS);
        o.Click(IDC_PV_MOTION);
        o.Click(IDC_PV_MOTION);
        EXPECT_TRUE(o.IsEnabled(IDC_PV_ALL_CONFS));
        // Recalculation goes with the last configuration only. The choice of all configurations
        // survives turning the box off and on, so this control must stay disabled although the box
        // is on again.
        EXPECT_FALSE(o.IsEnabled(IDC_PV_RECALC));
        host.Click(IDOK);
    });
    EXPECT_TRUE(IsVariant(Stored(L"PvdrwSaveMotionStudiesToAllConfs"), VT_BOOL, _variant_t(true)));
}

// The two motion study radios are one group: choosing one clears the other, either way.
TEST_F(ConvOptionsTest, PictovaMotionStudyRadiosAreOneGroup)
{
    runHost(10, L"Pictova (*.pvprt)", [&](DialogScript &host, DialogScript &o) {
        // The page starts with the other radio chosen, so this first choice already has something
        // to clear. The second choice tests the way back.
        o.ChooseRadio(IDC_PV_ALL_CONFS);
        EXPECT_TRUE(o.IsChecked(IDC_PV_ALL_CONFS));
        EXPECT_FALSE(o.IsChecked(IDC_PV_LAST_CONF));
        o.ChooseRadio(IDC_PV_LAST_CONF);
        EXPECT_FALSE(o.IsChecked(IDC_PV_ALL_CONFS));
        EXPECT_TRUE(o.IsChecked(IDC_PV_LAST_CONF));
        host.Click(IDCANCEL);
    });
}

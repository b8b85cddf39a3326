// The real program on a private screen, read through AT-SPI as a screen reader reads it: the
// application, its window, and every control's name, role and description as they arrive over
// the accessibility bus.
#include "DesktopSession.h"

#include <atspi/atspi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace a11y_test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The range and value of an object that has one, such as a scroll bar.
struct Value {
    double minimum = 0;
    double current = 0;
    double maximum = 0;
};

// One object of the tree as a screen reader has it.
struct Node {
    std::string name;
    AtspiRole role = ATSPI_ROLE_INVALID;
    std::string roleName;
    std::string description;
    std::optional<Value> value;
    std::string parent; // the name of the object it is in
    int depth = 0;
};

std::string Take(gchar* text) {
    std::string taken = text != nullptr ? text : "";
    g_free(text);
    return taken;
}

struct Unref {
    void operator()(void* object) const { g_object_unref(object); }
};
using Accessible = std::unique_ptr<AtspiAccessible, Unref>;

Node Read(AtspiAccessible* object, int depth) {
    GError* error = nullptr;
    Node node;
    node.depth = depth;
    node.name = Take(atspi_accessible_get_name(object, &error));
    g_clear_error(&error);
    node.role = atspi_accessible_get_role(object, &error);
    g_clear_error(&error);
    node.roleName = Take(atspi_accessible_get_role_name(object, &error));
    g_clear_error(&error);
    node.description = Take(atspi_accessible_get_description(object, &error));
    g_clear_error(&error);
    if (AtspiValue* value = atspi_accessible_get_value_iface(object)) {
        node.value = Value{atspi_value_get_minimum_value(value, &error),
                           atspi_value_get_current_value(value, &error),
                           atspi_value_get_maximum_value(value, &error)};
        if (error != nullptr) {
            node.value.reset();
            g_clear_error(&error);
        }
        g_object_unref(value);
    }
    return node;
}

std::vector<Accessible> ChildrenOf(AtspiAccessible* object) {
    GError* error = nullptr;
    const int count = atspi_accessible_get_child_count(object, &error);
    g_clear_error(&error);
    std::vector<Accessible> children;
    for (int i = 0; i < count; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(object, i, &error);
        g_clear_error(&error);
        if (child != nullptr) {
            children.emplace_back(child);
        }
    }
    return children;
}

void Collect(AtspiAccessible* object, const std::string& parent, int depth,
             std::vector<Node>& nodes) {
    Node node = Read(object, depth);
    node.parent = parent;
    const std::string name = node.name;
    nodes.push_back(std::move(node));
    for (const Accessible& child : ChildrenOf(object)) {
        Collect(child.get(), name, depth + 1, nodes);
    }
}

// The program as read at one moment: the application, its top-level windows, and every window
// with everything in it, in tree order.
struct Snapshot {
    std::optional<Node> application;
    std::vector<Node> windows;
    std::vector<Node> tree;
};

// The application with process id `pid` on the desktop, its cached parts forgotten, or null.
Accessible ApplicationOf(pid_t pid) {
    Accessible desktop(atspi_get_desktop(0));
    if (!desktop) {
        return nullptr;
    }
    for (Accessible& application : ChildrenOf(desktop.get())) {
        GError* error = nullptr;
        const auto owner = atspi_accessible_get_process_id(application.get(), &error);
        g_clear_error(&error);
        if (static_cast<pid_t>(owner) == pid) {
            atspi_accessible_clear_cache(application.get());
            return std::move(application);
        }
    }
    return nullptr;
}

// Reads the application with process id `pid` from the desktop, afresh.
Snapshot ReadApplication(pid_t pid) {
    Snapshot snapshot;
    const Accessible application = ApplicationOf(pid);
    if (!application) {
        return snapshot;
    }
    snapshot.application = Read(application.get(), 0);
    for (const Accessible& window : ChildrenOf(application.get())) {
        snapshot.windows.push_back(Read(window.get(), 1));
        Collect(window.get(), snapshot.application->name, 1, snapshot.tree);
    }
    return snapshot;
}

// The first object inside `object`, in tree order, that is called `name`, or null.
Accessible FindNamed(AtspiAccessible* object, const std::string& name) {
    for (Accessible& child : ChildrenOf(object)) {
        if (Read(child.get(), 0).name == name) {
            return std::move(child);
        }
        if (Accessible found = FindNamed(child.get(), name)) {
            return found;
        }
    }
    return nullptr;
}

std::string Describe(const std::vector<Node>& tree) {
    std::ostringstream text;
    for (const Node& node : tree) {
        text << std::string(static_cast<std::size_t>(node.depth) * 2, ' ') << node.roleName << " \""
             << node.name << "\"";
        if (!node.description.empty()) {
            text << " (" << node.description << ")";
        }
        text << '\n';
    }
    return text.str();
}

// What a screen reader hears of each control: the caption where it has one, else its name in
// the window's layout; a role that says what kind of control it is; and where it is, inside the
// control that holds it in the layout.
struct ExpectedControl {
    const char* name;
    std::vector<AtspiRole> roles; // any of them fits
    const char* parent;
};

const std::vector<AtspiRole> kPanel = {ATSPI_ROLE_PANEL, ATSPI_ROLE_FILLER};

const ExpectedControl kControls[] = {
    {"Panel1", kPanel, "Form1"},
    {"ScrollBar1", {ATSPI_ROLE_SCROLL_BAR}, "Panel1"},
    {"pnlMain", kPanel, "Form1"},
    {"Panel3", kPanel, "pnlMain"},
    {"X                    Y", kPanel, "Panel3"}, // Panel4, by its caption
    {"X", {ATSPI_ROLE_LIST}, "Panel3"},           // lbX, by the letter over its column
    {"Y", {ATSPI_ROLE_LIST}, "Panel3"},           // lbY
    {"Panel2", kPanel, "pnlMain"},
    {"Panel5", kPanel, "Panel2"},
    {"Clear", {ATSPI_ROLE_PUSH_BUTTON}, "Panel5"},
    {"Connect", {ATSPI_ROLE_PUSH_BUTTON}, "Panel5"},
    {"Edit1", {ATSPI_ROLE_TEXT, ATSPI_ROLE_ENTRY}, "Panel5"},
    {"img", {ATSPI_ROLE_CANVAS}, "Panel2"},
};

bool Complete(const Snapshot& snapshot) {
    return std::all_of(std::begin(kControls), std::end(kControls), [&](const ExpectedControl& c) {
        return std::any_of(snapshot.tree.begin(), snapshot.tree.end(),
                           [&](const Node& node) { return node.name == c.name; });
    });
}

// Reads the tree of the program again until every control expected is there, or until it has
// stopped changing (what is missing then is missing for a screen reader too), or the wait is
// over. The bridge registers the application once its window is shown, and its controls are all
// made by then, though they may reach the bus a moment later. False when the program ended.
bool ReadWhenComplete(Child& program, Snapshot& snapshot) {
    std::string previous;
    int unchanged = 0;
    const auto deadline = Clock::now() + 15s;
    do {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        snapshot = ReadApplication(program.Pid());
        if (Complete(snapshot)) {
            break;
        }
        if (!program.Running()) {
            return false;
        }
        std::string now = Describe(snapshot.tree);
        unchanged = !snapshot.tree.empty() && now == previous ? unchanged + 1 : 0;
        if (unchanged == 20) {
            break;
        }
        previous = std::move(now);
        std::this_thread::sleep_for(50ms);
    } while (Clock::now() < deadline);
    return true;
}

class AccessibleTreeTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        session_ = new DesktopSession;
        program_ = new Child(session_->Start({QUORVEL_PATH}));
        if (atspi_init() < 0) {
            throw std::runtime_error("atspi_init failed");
        }
        atspiStarted_ = true;
        programEnded_ = !ReadWhenComplete(*program_, *snapshot_);
    }

    static void TearDownTestSuite() {
        delete program_;
        program_ = nullptr;
        if (atspiStarted_) {
            atspi_exit();
            atspiStarted_ = false;
        }
        delete session_;
        session_ = nullptr;
    }

    void SetUp() override {
        ASSERT_FALSE(programEnded_) << "the program ended while its tree was being read";
        ASSERT_TRUE(snapshot_->application.has_value())
            << "the program never appeared on the accessibility bus";
    }

    void TearDown() override {
        // Once is enough: every case reads the same tree.
        if (HasFailure() && !treeShown_) {
            treeShown_ = true;
            std::cout << "The program's windows as read:\n" << Describe(snapshot_->tree);
        }
    }

    static const Snapshot& Tree() { return *snapshot_; }
    static Child& Program() { return *program_; }
    static DesktopSession& Session() { return *session_; }

private:
    static DesktopSession* session_;
    static Child* program_;
    static std::unique_ptr<Snapshot> snapshot_;
    static bool programEnded_;
    static bool treeShown_;
    static bool atspiStarted_;
};

DesktopSession* AccessibleTreeTest::session_ = nullptr;
Child* AccessibleTreeTest::program_ = nullptr;
std::unique_ptr<Snapshot> AccessibleTreeTest::snapshot_ = std::make_unique<Snapshot>();
bool AccessibleTreeTest::programEnded_ = false;
bool AccessibleTreeTest::treeShown_ = false;
bool AccessibleTreeTest::atspiStarted_ = false;

// A screen reader lists the running program by its name, with its one window under it, called
// by the window's caption.
TEST_F(AccessibleTreeTest, TheApplicationShowsItsWindowByCaption) {
    EXPECT_EQ(Tree().application->name, "Quorvel");
    ASSERT_EQ(Tree().windows.size(), 1u);
    EXPECT_EQ(Tree().windows[0].role, ATSPI_ROLE_FRAME) << Tree().windows[0].roleName;
    EXPECT_EQ(Tree().windows[0].name, "Form1");
}

TEST_F(AccessibleTreeTest, EveryControlHasItsNameRoleAndPlace) {
    for (const ExpectedControl& control : kControls) {
        SCOPED_TRACE(control.name);
        const auto count =
            std::count_if(Tree().tree.begin(), Tree().tree.end(),
                          [&](const Node& node) { return node.name == control.name; });
        if (count != 1) {
            ADD_FAILURE() << count << " controls called \"" << control.name << "\", not one";
            continue;
        }
        const Node& node = *std::find_if(Tree().tree.begin(), Tree().tree.end(),
                                         [&](const Node& n) { return n.name == control.name; });
        EXPECT_NE(std::find(control.roles.begin(), control.roles.end(), node.role),
                  control.roles.end())
            << "its role is " << node.roleName;
        EXPECT_EQ(node.parent, control.parent);
    }
}

TEST_F(AccessibleTreeTest, TheDrawingAreaSaysWhatItIsFor) {
    const auto image = std::find_if(Tree().tree.begin(), Tree().tree.end(),
                                    [](const Node& node) { return node.name == "img"; });
    ASSERT_NE(image, Tree().tree.end());
    EXPECT_NE(image->description.find("each click adds a point"), std::string::npos)
        << image->description;
}

// The scroll bar tells the angle the figure is turned by, out of its whole turn.
TEST_F(AccessibleTreeTest, TheScrollBarTellsTheAngle) {
    const auto scrollBar = std::find_if(Tree().tree.begin(), Tree().tree.end(),
                                        [](const Node& node) { return node.name == "ScrollBar1"; });
    ASSERT_NE(scrollBar, Tree().tree.end());
    ASSERT_TRUE(scrollBar->value.has_value());
    EXPECT_EQ(scrollBar->value->minimum, 0);
    EXPECT_EQ(scrollBar->value->current, 0);
    EXPECT_EQ(scrollBar->value->maximum, 360);
}

TEST_F(AccessibleTreeTest, NothingInTheWindowIsUnnamed) {
    ASSERT_FALSE(Tree().tree.empty());
    for (const Node& node : Tree().tree) {
        EXPECT_FALSE(node.name.empty()) << "a " << node.roleName << " without a name";
    }
}

// Being read does not change the program or end it: a second reading finds the same tree.
TEST_F(AccessibleTreeTest, TheProgramRunsOnWhileRead) {
    const Snapshot again = ReadApplication(Program().Pid());
    EXPECT_TRUE(Program().Running());
    EXPECT_EQ(Describe(again.tree), Describe(Tree().tree));
}

// The name of the item at `index` of a list, as a screen reader reads it; empty when there is
// none.
std::string ItemName(AtspiAccessible* list, int index) {
    GError* error = nullptr;
    const int count = atspi_accessible_get_child_count(list, &error);
    g_clear_error(&error);
    if (index >= count) {
        return std::string();
    }
    Accessible item(atspi_accessible_get_child_at_index(list, index, &error));
    g_clear_error(&error);
    return item ? Read(item.get(), 0).name : std::string();
}

// Waits, with the bus's events handled, until `condition` holds or a few seconds have passed.
bool Eventually(const std::function<bool()>& condition) {
    const auto deadline = Clock::now() + 5s;
    for (;;) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        if (condition()) {
            return true;
        }
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
}

// As the user works, read as a screen reader reads it: a click on the drawing area puts the
// point's coordinates as the first item of each column, and keys that move the scroll bar move
// its value, the angle the edit box echoes.
TEST_F(AccessibleTreeTest, TheColumnsReadThePointsAndTheScrollBarTheAngle) {
    // A program of its own: the other cases read the tree as the program starts.
    Child program = Session().Start({QUORVEL_PATH});
    Snapshot snapshot;
    ASSERT_TRUE(ReadWhenComplete(program, snapshot)) << "the program ended";
    ASSERT_TRUE(Complete(snapshot)) << Describe(snapshot.tree);
    const Accessible application = ApplicationOf(program.Pid());
    ASSERT_TRUE(application);
    const Accessible image = FindNamed(application.get(), "img");
    const Accessible columnX = FindNamed(application.get(), "X");
    const Accessible columnY = FindNamed(application.get(), "Y");
    const Accessible scrollBar = FindNamed(application.get(), "ScrollBar1");
    const Accessible edit = FindNamed(application.get(), "Edit1");
    ASSERT_TRUE(image && columnX && columnY && scrollBar && edit) << Describe(snapshot.tree);

    GError* error = nullptr;
    AtspiComponent* component = atspi_accessible_get_component_iface(image.get());
    ASSERT_NE(component, nullptr);
    AtspiRect* place = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, &error);
    g_object_unref(component);
    ASSERT_NE(place, nullptr) << (error != nullptr ? error->message : "");
    const int left = place->x;
    const int top = place->y;
    g_free(place);
    // The registry clicks as the screen reader's mouse does, with a real X event.
    ASSERT_TRUE(atspi_generate_mouse_event(left + 100, top + 50, "b1c", &error))
        << (error != nullptr ? error->message : "");
    EXPECT_TRUE(Eventually([&] {
        return ItemName(columnX.get(), 0) == "100" && ItemName(columnY.get(), 0) == "50";
    })) << "the first items read \""
        << ItemName(columnX.get(), 0) << "\" and \"" << ItemName(columnY.get(), 0) << "\"";

    // The scroll bar has the focus from the start; a click on the drawing area leaves it there.
    constexpr long kRightKey = 0xff53; // XK_Right
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(atspi_generate_keyboard_event(kRightKey, nullptr, ATSPI_KEY_SYM, &error))
            << (error != nullptr ? error->message : "");
    }
    AtspiValue* value = atspi_accessible_get_value_iface(scrollBar.get());
    ASSERT_NE(value, nullptr);
    AtspiText* text = atspi_accessible_get_text_iface(edit.get());
    ASSERT_NE(text, nullptr);
    const auto angle = [&] { return atspi_value_get_current_value(value, nullptr); };
    const auto echo = [&] { return Take(atspi_text_get_text(text, 0, -1, nullptr)); };
    EXPECT_TRUE(Eventually([&] { return angle() == 3 && echo() == "3"; }))
        << "the scroll bar's value is " << angle() << ", the edit box shows \"" << echo() << "\"";
    g_object_unref(text);
    g_object_unref(value);
    EXPECT_TRUE(program.Running());
}

} // namespace
} // namespace a11y_test

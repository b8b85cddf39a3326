// The real program on a private screen, read through AT-SPI as a screen reader reads it: the
// application, its window, and every control's name, role and description as they arrive over
// the accessibility bus.
#include "DesktopSession.h"

#include <atspi/atspi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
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

// One object of the tree as a screen reader has it.
struct Node {
    std::string name;
    AtspiRole role = ATSPI_ROLE_INVALID;
    std::string roleName;
    std::string description;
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

void Collect(AtspiAccessible* object, int depth, std::vector<Node>& nodes) {
    nodes.push_back(Read(object, depth));
    for (const Accessible& child : ChildrenOf(object)) {
        Collect(child.get(), depth + 1, nodes);
    }
}

// The program's window and everything in it, in tree order, as read at one moment.
struct Snapshot {
    std::optional<Node> application;
    std::vector<Node> frames;
    std::vector<Node> tree; // the first frame and its descendants
};

// Reads the application with process id `pid` from the desktop, afresh.
Snapshot ReadApplication(pid_t pid) {
    Snapshot snapshot;
    Accessible desktop(atspi_get_desktop(0));
    if (!desktop) {
        return snapshot;
    }
    for (const Accessible& application : ChildrenOf(desktop.get())) {
        GError* error = nullptr;
        const auto owner = atspi_accessible_get_process_id(application.get(), &error);
        g_clear_error(&error);
        if (static_cast<pid_t>(owner) != pid) {
            continue;
        }
        atspi_accessible_clear_cache(application.get());
        snapshot.application = Read(application.get(), 0);
        for (const Accessible& window : ChildrenOf(application.get())) {
            Node node = Read(window.get(), 1);
            if (node.role == ATSPI_ROLE_FRAME) {
                if (snapshot.frames.empty()) {
                    Collect(window.get(), 1, snapshot.tree);
                }
                snapshot.frames.push_back(std::move(node));
            }
        }
    }
    return snapshot;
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
// the window's layout; and a role that says what kind of control it is.
struct ExpectedControl {
    const char* name;
    std::vector<AtspiRole> roles; // any of them fits
};

const ExpectedControl kControls[] = {
    {"Panel1", {ATSPI_ROLE_PANEL, ATSPI_ROLE_FILLER}},
    {"ScrollBar1", {ATSPI_ROLE_SCROLL_BAR}},
    {"pnlMain", {ATSPI_ROLE_PANEL, ATSPI_ROLE_FILLER}},
    {"Panel3", {ATSPI_ROLE_PANEL, ATSPI_ROLE_FILLER}},
    {"X                    Y", {ATSPI_ROLE_PANEL, ATSPI_ROLE_FILLER}},
    {"lbX", {ATSPI_ROLE_LIST}},
    {"lbY", {ATSPI_ROLE_LIST}},
    {"Panel2", {ATSPI_ROLE_PANEL, ATSPI_ROLE_FILLER}},
    {"Panel5", {ATSPI_ROLE_PANEL, ATSPI_ROLE_FILLER}},
    {"Clear", {ATSPI_ROLE_PUSH_BUTTON}},
    {"Connect", {ATSPI_ROLE_PUSH_BUTTON}},
    {"Edit1", {ATSPI_ROLE_TEXT, ATSPI_ROLE_ENTRY}},
    {"img", {ATSPI_ROLE_CANVAS}},
};

bool Complete(const Snapshot& snapshot) {
    return std::all_of(std::begin(kControls), std::end(kControls), [&](const ExpectedControl& c) {
        return std::any_of(snapshot.tree.begin(), snapshot.tree.end(),
                           [&](const Node& node) { return node.name == c.name; });
    });
}

class AccessibleTreeTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        session_ = new DesktopSession;
        program_ = new Child(session_->Start({QUORVEL_PATH}));
        if (atspi_init() < 0) {
            throw std::runtime_error("atspi_init failed");
        }
        // The bridge registers the application once its window is up, and the tree fills in as
        // the controls are made; read it again until everything is there or the wait is over.
        const auto deadline = Clock::now() + 20s;
        do {
            while (g_main_context_iteration(nullptr, FALSE)) {
            }
            *snapshot_ = ReadApplication(program_->Pid());
            if (Complete(*snapshot_) || !program_->Running()) {
                break;
            }
            std::this_thread::sleep_for(50ms);
        } while (Clock::now() < deadline);
    }

    static void TearDownTestSuite() {
        delete program_;
        program_ = nullptr;
        atspi_exit();
        delete session_;
        session_ = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(snapshot_->application.has_value())
            << "the program never appeared on the accessibility bus";
    }

    void TearDown() override {
        if (HasFailure()) {
            std::cout << "The window's tree as read:\n" << Describe(snapshot_->tree);
        }
    }

    static const Snapshot& Tree() { return *snapshot_; }

private:
    static DesktopSession* session_;
    static Child* program_;
    static std::unique_ptr<Snapshot> snapshot_;
};

DesktopSession* AccessibleTreeTest::session_ = nullptr;
Child* AccessibleTreeTest::program_ = nullptr;
std::unique_ptr<Snapshot> AccessibleTreeTest::snapshot_ = std::make_unique<Snapshot>();

// A screen reader lists the running program by its name, with its one window under it, called
// by the window's caption.
TEST_F(AccessibleTreeTest, TheApplicationShowsItsWindowByCaption) {
    EXPECT_EQ(Tree().application->name, "Quorvel");
    ASSERT_EQ(Tree().frames.size(), 1u);
    EXPECT_EQ(Tree().frames[0].name, "Form1");
}

TEST_F(AccessibleTreeTest, EveryControlHasItsNameAndRole) {
    for (const ExpectedControl& control : kControls) {
        SCOPED_TRACE(control.name);
        const auto count =
            std::count_if(Tree().tree.begin(), Tree().tree.end(),
                          [&](const Node& node) { return node.name == control.name; });
        ASSERT_EQ(count, 1) << "a control called \"" << control.name << "\", once";
        const Node& node = *std::find_if(Tree().tree.begin(), Tree().tree.end(),
                                         [&](const Node& n) { return n.name == control.name; });
        EXPECT_NE(std::find(control.roles.begin(), control.roles.end(), node.role),
                  control.roles.end())
            << "its role is " << node.roleName;
    }
}

TEST_F(AccessibleTreeTest, TheDrawingAreaSaysWhatItIsFor) {
    const auto image = std::find_if(Tree().tree.begin(), Tree().tree.end(),
                                    [](const Node& node) { return node.name == "img"; });
    ASSERT_NE(image, Tree().tree.end());
    EXPECT_NE(image->description.find("each click adds a point"), std::string::npos)
        << image->description;
}

TEST_F(AccessibleTreeTest, NothingInTheWindowIsUnnamed) {
    for (const Node& node : Tree().tree) {
        EXPECT_FALSE(node.name.empty()) << "a " << node.roleName << " without a name";
    }
}

} // namespace
} // namespace a11y_test

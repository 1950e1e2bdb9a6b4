// Loading interface files: objects by class name, frames, subviews, outlets, actions,
// properties, awakeFromNib, and errors that name the problem.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/ui/InterfaceFile.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace {

// Loads interface descriptions, mostly from strings, and checks the objects, connections and error
// messages that result. The fixture registers Probe and Owner under the names used in the XML,
// with the setters the loader calls for outlets, actions and properties. load() passes in a shared
// owner and an error string, so a test can see what a success connected or a failure left alone.
// Probes report waking through this global list, which has to be cleared before a load whose
// waking is checked.
std::vector<std::string> g_awoken;

class Probe : public ui::View {
 public:
  using ui::View::View;
  // Records the name as it stands at that moment, so properties must be set before views are woken
  // or the list would hold empty strings.
  void awakeFromNib() override { g_awoken.push_back(name); }
  void poke(ui::Object& sender) { pokes.push_back(&sender); }
  std::string name;
  // A strong reference: a partner that in turn owns this view would keep both alive.
  std::shared_ptr<ui::View> partner;
  // Not owned. The pointers are good for comparing only while the loaded objects live.
  std::vector<ui::Object*> pokes;
};

// Stands for the object that exists before the load and receives the document's top outlet.
class Owner : public ui::Object {
 public:
  std::shared_ptr<Probe> main;
};

class InterfaceFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_awoken.clear();
    // The registry is shared by the whole process, so TearDown has to undo this. Only name is
    // listed as a property, yet Probe elements also accept hidden=.
    ui::ClassRegistry::registerClass({
        "Probe",
        "View",
        [](const gfx::Rect& r) { return std::make_shared<Probe>(r); },
        {{"partner",
          [](ui::Object& self, const std::shared_ptr<ui::Object>& o) {
            auto v = std::dynamic_pointer_cast<ui::View>(o);
            // Returning false tells the loader the object has the wrong class; the load then fails
            // with an error instead of leaving the outlet silently empty.
            if (!v) return false;
            dynamic_cast<Probe&>(self).partner = v;
            return true;
          }}},
        {},
        {{"poke:", ui::Action(&Probe::poke)}},
        {{"name",
          [](ui::Object& self, const std::string& v) {
            dynamic_cast<Probe&>(self).name = v;
            return true;
          }}},
    });
    // There is no factory because the test makes the owner itself; the registration only describes
    // its outlet.
    ui::ClassRegistry::registerClass({
        "Owner",
        "",
        nullptr,
        {{"main",
          [](ui::Object& self, const std::shared_ptr<ui::Object>& o) {
            // Stricter than partner above: a plain View is refused, which the "wrong class for an
            // outlet" case relies on.
            auto p = std::dynamic_pointer_cast<Probe>(o);
            if (!p) return false;
            dynamic_cast<Owner&>(self).main = p;
            return true;
          }}},
        {},
        {},
        {},
    });
    owner_ = std::make_shared<Owner>();
  }
  void TearDown() override {
    ui::ClassRegistry::unregisterClass("Probe");
    ui::ClassRegistry::unregisterClass("Owner");
  }

  // Empties the old message first, so the text seen afterwards belongs to this load. The owner is
  // not reset, and connections from an earlier load in the same test remain.
  std::optional<ui::LoadedInterface> load(const std::string& text) {
    error_.clear();
    return ui::InterfaceFile::loadFromString(text, "test.xml", owner_, "Owner", &error_);
  }

  std::shared_ptr<Owner> owner_;
  std::string error_;
};

// The owner's outlet names root before root appears, and root points to b by id, so connecting has
// to work for forward references. The field's range of 0 to 1 and its action are used by the
// editing check.
const char* kGood = R"(<interface version="1">
  <owner><outlet name="main" destination="root"/></owner>
  <view id="root" class="Probe" frame="0 0 200 100" name="root">
    <view id="a" class="Probe" frame="10 20 30 40" name="a"/>
    <view id="b" class="Probe" frame="50 20 30 40" name="b" hidden="true">
      <view id="field" class="TextField" frame="1 2 20 10" formatter="number" minimum="0" maximum="1">
        <action selector="poke:" destination="a"/>
      </view>
    </view>
    <outlet name="partner" destination="b"/>
  </view>
</interface>)";

TEST_F(InterfaceFileTest, BuildsTheTreeConnectsAndAwakesInDocumentOrder) {
  auto loaded = load(kGood);
  ASSERT_TRUE(loaded) << error_;
  ASSERT_TRUE(owner_->main);
  Probe& root = *owner_->main;
  EXPECT_EQ(root.frame(), gfx::Rect(0, 0, 200, 100));
  ASSERT_EQ(root.subviews().size(), 2u);
  auto a = std::dynamic_pointer_cast<Probe>(root.subviews()[0]);
  auto b = std::dynamic_pointer_cast<Probe>(root.subviews()[1]);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->frame(), gfx::Rect(10, 20, 30, 40));
  EXPECT_FALSE(a->isHidden());
  EXPECT_TRUE(b->isHidden());
  EXPECT_EQ(root.partner, b);
  // A parent wakes before its children and siblings wake in order. The text field is missing from
  // the list because only Probe records itself.
  EXPECT_EQ(g_awoken, (std::vector<std::string>{"root", "a", "b"}));

  auto field = std::dynamic_pointer_cast<ui::TextField>(loaded->objects.at("field"));
  ASSERT_TRUE(field && field->formatter());
  EXPECT_EQ(field->formatter()->maximum(), 1.0);
  field->setStringValue("0.5");
  // 0.5 lies within the formatter's range, so editing ends successfully and the field sends poke:
  // to a, with itself as the sender.
  EXPECT_TRUE(field->endEditing());
  ASSERT_EQ(a->pokes.size(), 1u);
  EXPECT_EQ(a->pokes[0], field.get());
}

TEST_F(InterfaceFileTest, ErrorsNameTheProblemAndLeaveTheOwnerAlone) {
  struct Case {
    const char* what;
    std::string text;
    const char* expected;
  };
  // Leaves <interface> open for each case to close. Its owner outlet is valid, so a loader that
  // connected before finding the error would be caught.
  const std::string head = R"(<interface version="1"><owner><outlet name="main" destination="root"/></owner>)";
  const std::vector<Case> cases = {
      {"unknown class", head + R"(<view id="root" class="Probe" frame="0 0 1 1"><view class="Nope" frame="0 0 1 1"/></view></interface>)",
       "unknown class \"Nope\""},
      {"bad frame", head + R"(<view id="root" class="Probe" frame="0 0 1"/></interface>)",
       "frame=\"0 0 1\" is not four finite numbers"},
      {"negative size", head + R"(<view id="root" class="Probe" frame="0 0 -1 1"/></interface>)",
       "is not four finite numbers"},
      {"no frame", head + R"(<view id="root" class="Probe"/></interface>)", "missing frame="},
      {"unknown outlet", head + R"(<view id="root" class="Probe" frame="0 0 1 1"><outlet name="nope" destination="root"/></view></interface>)",
       "has no outlet \"nope\""},
      {"unknown destination", head + R"(<view id="root" class="Probe" frame="0 0 1 1"><outlet name="partner" destination="ghost"/></view></interface>)",
       "unknown destination \"ghost\""},
      {"wrong class for an outlet", R"(<interface version="1"><owner><outlet name="main" destination="v"/></owner><view id="v" class="View" frame="0 0 1 1"/></interface>)",
       "cannot take \"v\""},
      {"unknown action", head + R"(<view id="root" class="Probe" frame="0 0 1 1"><view class="TextField" frame="0 0 1 1"><action selector="nope:" destination="root"/></view></view></interface>)",
       "has no action \"nope:\""},
      {"duplicate id", head + R"(<view id="root" class="Probe" frame="0 0 1 1"><view id="root" class="View" frame="0 0 1 1"/></view></interface>)",
       "the id \"root\" is used twice"},
      {"unknown property", head + R"(<view id="root" class="Probe" frame="0 0 1 1" colour="red"/></interface>)",
       "has no property \"colour\""},
      {"bad property value", head + R"(<view id="root" class="Probe" frame="0 0 1 1" hidden="maybe"/></interface>)",
       "property hidden=\"maybe\" is not valid"},
      {"malformed XML", head + R"(<view id="root" class="Probe" frame="0 0 1 1">)", "not well-formed XML"},
      {"wrong root", R"(<layout/>)", "the root element must be <interface>"},
      {"version", R"(<interface version="2"/>)", "unsupported interface version"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The list is shared by all the cases, so names left from one would be blamed on the next.
    g_awoken.clear();
    EXPECT_FALSE(load(c.text));
    EXPECT_NE(error_.find(c.expected), std::string::npos) << error_;
    // rfind with position 0 matches only at the start, so the message must begin with the source
    // name.
    EXPECT_EQ(error_.rfind("test.xml:", 0), 0u) << error_;
    // One owner serves every case, so its outlet must still be empty after each failure.
    EXPECT_FALSE(owner_->main) << "a failed load connected the owner's outlet";
    EXPECT_TRUE(g_awoken.empty()) << "a failed load woke its views";
  }
}

TEST_F(InterfaceFileTest, MessagesGiveTheLineAndMissingFilesAreReported) {
  EXPECT_FALSE(load("<interface version=\"1\">\n\n  <view class=\"Nope\" frame=\"0 0 1 1\"/>\n</interface>"));
  EXPECT_EQ(error_.rfind("test.xml:3:", 0), 0u) << error_;

  std::string err;
  EXPECT_FALSE(ui::InterfaceFile::load("/nonexistent/QLZelkorView.xml", owner_, "Owner", &err));
  EXPECT_NE(err.find("/nonexistent/QLZelkorView.xml: cannot open the interface file"),
            std::string::npos);
}

TEST_F(InterfaceFileTest, AResolverCanProvideAClassOnDemand) {
  int asked = 0;
  // Called for a class name that is not registered. It returns true only once it has registered
  // the class, which lets the load go on.
  ui::ClassRegistry::setResolver([&](const std::string& name) {
    ++asked;
    if (name != "Late") return false;
    ui::ClassRegistry::registerClass(
        {"Late", "View", [](const gfx::Rect& r) { return std::make_shared<ui::View>(r); }, {}, {}, {}, {}});
    return true;
  });
  auto loaded = load(R"(<interface version="1"><view id="x" class="Late" frame="0 0 5 5"/></interface>)");
  // The resolver refers to the local counter, so it must be gone before the test returns. Clearing
  // it ahead of the ASSERT covers the early return too.
  ui::ClassRegistry::setResolver(nullptr);
  ui::ClassRegistry::unregisterClass("Late");
  ASSERT_TRUE(loaded) << error_;
  // One unknown name costs one question: the base class View is already known, and Late is not
  // asked for again after registering.
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(loaded->topLevelObjects.size(), 1u);
}

TEST_F(InterfaceFileTest, AWindowTakesOneContentView) {
  auto loaded = load(R"(<interface version="1"><window id="w" content="10 20 300 100" title="Colours"><view id="c" class="View" frame="0 0 300 100"/></window></interface>)");
  ASSERT_TRUE(loaded) << error_;
  auto w = std::dynamic_pointer_cast<ui::Window>(loaded->objects.at("w"));
  ASSERT_TRUE(w);
  EXPECT_EQ(w->title(), "Colours");
  // The content view is the same object that the id table holds, not a copy.
  EXPECT_EQ(w->contentView(), loaded->objects.at("c"));
  // The second view is the only thing wrong here: views may leave out class= and id=.
  EXPECT_FALSE(load(R"(<interface version="1"><window content="0 0 1 1"><view frame="0 0 1 1"/><view frame="0 0 1 1"/></window></interface>)"));
  EXPECT_NE(error_.find("a window has one content view"), std::string::npos);
}

// Direction decides: the outlet from root down to b in the good document is accepted, while one
// pointing up to an owning superview is refused.
TEST_F(InterfaceFileTest, OutletsThatWouldKeepTheirOwnSourceAliveAreRefused) {
  // The partner outlet of the inner view points at its superview: the two would hold each
  // other for good.
  {
    auto loaded = load(R"(<interface version="1">
  <view id="root" class="Probe" frame="0 0 10 10">
    <view id="inner" class="Probe" frame="0 0 5 5"><outlet name="partner" destination="root"/></view>
  </view>
</interface>)");
    EXPECT_FALSE(loaded);
  }
  EXPECT_NE(error_.find("makes a reference cycle"), std::string::npos) << error_;
  // The outlet sits on the document's third line, so the error points at the outlet and not at the
  // root view.
  EXPECT_EQ(error_.rfind("test.xml:3:", 0), 0u) << error_;
}

TEST_F(InterfaceFileTest, NestingIsBoundedSoNoFileCanExhaustTheStack) {
  // Builds depth views, each inside the one before, with the interface element not counted.
  auto nested = [](int depth) {
    std::string text = "<interface version=\"1\">";
    for (int i = 0; i < depth; ++i) text += "<view frame=\"0 0 1 1\">";
    for (int i = 0; i < depth; ++i) text += "</view>";
    return text + "</interface>";
  };
  // The limit is inclusive: 256 levels load and 257 do not.
  EXPECT_TRUE(load(nested(256))) << error_;
  EXPECT_FALSE(load(nested(257)));
  EXPECT_NE(error_.find("nest deeper than 256"), std::string::npos) << error_;
  // Far past the limit the load must still fail with an ordinary error, so the depth has to be
  // checked on the way down and not after the whole tree is built.
  EXPECT_FALSE(load(nested(5000)));
}

}  // namespace

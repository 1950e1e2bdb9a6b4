// What the unit tells a host about itself: parameter information and value strings, the
// parameter list and store, version, latency, tail, channel configurations and the editor
// description.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/core_foundation/CFBundle.h"
#include "unit/ZelkorParameters.h"
#include "unit_test_host.h"

namespace unit_test {
namespace {

// Each test builds a fresh Unit_Host and questions its unit through the same C calls a host would
// use, with no call to initialize, so the answers have to be ready on an uninitialized unit.
// Parameter answers are held against the kExpectedParameters table, whose index is the parameter
// id, and a property's size is usually asked for before its data. Refusals are checked as closely
// as successes, down to the exact error code. Only the last test touches anything shared: it
// creates and removes a folder beside the test program, so its steps depend on their order.
constexpr AudioUnitParameterOptions kExpectedFlags = 0xC8000000u;

// The parameter id travels in the element argument of the property call. The size the unit writes
// back stays in here, so a caller that cares about it asks AudioUnitGetPropertyInfo.
OSStatus parameter_info(AudioUnit unit, AudioUnitScope scope, AudioUnitParameterID id,
                        AudioUnitParameterInfo& info) {
  std::uint32_t size = sizeof(info);
  return AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterInfo, scope, id, &info, &size);
}

TEST(UnitMetadata, ParameterInfoOfEveryParameter) {
  Unit_Host host;
  for (AudioUnitParameterID id = 0; id < kParameterCount; ++id) {
    const Expected_Parameter& e = kExpectedParameters[id];
    SCOPED_TRACE(e.name);
    std::uint32_t size = 0;
    bool writable = true;
    ASSERT_EQ(AudioUnitGetPropertyInfo(host.get(), kAudioUnitProperty_ParameterInfo,
                                       kAudioUnitScope_Global, id, &size, &writable),
              noErr);
    EXPECT_EQ(size, sizeof(AudioUnitParameterInfo));
    AudioUnitParameterInfo info;
    ASSERT_EQ(parameter_info(host.get(), kAudioUnitScope_Global, id, info), noErr);
    ASSERT_NE(info.cfNameString, nullptr);
    EXPECT_STREQ(info.cfNameString, e.name);
    EXPECT_STREQ(info.name, e.name);
    // The flags are compared as a whole word, so one bit added or dropped for a single parameter
    // fails here.
    EXPECT_EQ(info.flags, kExpectedFlags);
    EXPECT_EQ(info.unit, e.unit);
    EXPECT_EQ(info.minValue, e.minimum);
    EXPECT_EQ(info.maxValue, e.maximum);
    EXPECT_EQ(info.defaultValue, e.default_value);
  }
}

// The first two rows fail by id and the last two by scope, with ids that are valid in the global
// scope. 22 is the first id past the table: if a parameter is added, it becomes valid and the
// literals here and in the value string test must move up.
TEST(UnitMetadata, ParameterInfoRefusesUnknownIdsAndOtherScopes) {
  Unit_Host host;
  const struct {
    AudioUnitScope scope;
    AudioUnitParameterID id;
  } cases[] = {{kAudioUnitScope_Global, 22},
               {kAudioUnitScope_Global, 1000},
               {kAudioUnitScope_Input, 0},
               {kAudioUnitScope_Output, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "scope " << c.scope << " id " << c.id);
    AudioUnitParameterInfo info;
    EXPECT_EQ(parameter_info(host.get(), c.scope, c.id, info), kAudioUnitErr_InvalidParameter);
    std::uint32_t size = 0;
    EXPECT_EQ(AudioUnitGetPropertyInfo(host.get(), kAudioUnitProperty_ParameterInfo, c.scope, c.id,
                                       &size, nullptr),
              kAudioUnitErr_InvalidParameter);
  }
  float value = 0.0f;
  // Reading and writing a value refuse the unknown id with the same code as the information query.
  EXPECT_EQ(AudioUnitGetParameter(host.get(), 22, kAudioUnitScope_Global, 0, &value),
            kAudioUnitErr_InvalidParameter);
  EXPECT_EQ(host.set_parameter(22, 1.0f), kAudioUnitErr_InvalidParameter);
}

TEST(UnitMetadata, ParameterListAndStoreStartAtTheDefaults) {
  Unit_Host host;
  std::uint32_t size = 0;
  ASSERT_EQ(AudioUnitGetPropertyInfo(host.get(), kAudioUnitProperty_ParameterList,
                                     kAudioUnitScope_Global, 0, &size, nullptr),
            noErr);
  // This must stop the test on a mismatch, because the next call writes into a buffer of exactly
  // kParameterCount ids.
  ASSERT_EQ(size, kParameterCount * sizeof(AudioUnitParameterID));
  // 999 is no parameter's id, so an entry the unit leaves unwritten shows up. Filled with zeros,
  // entry 0 would look right without being written.
  std::vector<AudioUnitParameterID> ids(kParameterCount, 999);
  ASSERT_EQ(AudioUnitGetProperty(host.get(), kAudioUnitProperty_ParameterList, kAudioUnitScope_Global,
                                 0, ids.data(), &size),
            noErr);
  for (AudioUnitParameterID id = 0; id < kParameterCount; ++id) {
    EXPECT_EQ(ids[id], id);
    EXPECT_EQ(host.parameter(id), kExpectedParameters[id].default_value) << kExpectedParameters[id].name;
  }
}

TEST(UnitMetadata, EffectTypeValueStrings) {
  Unit_Host host;
  for (AudioUnitParameterID id : {kZelkorParam_EffectTypeOne, kZelkorParam_EffectTypeTwo}) {
    std::uint32_t size = 0;
    ASSERT_EQ(AudioUnitGetPropertyInfo(host.get(), kAudioUnitProperty_ParameterValueStrings,
                                       kAudioUnitScope_Global, id, &size, nullptr),
              noErr);
    // The property fills a live std::vector owned by the caller, so the size passed is that of the
    // vector object and not of its text.
    std::vector<std::string> strings;
    size = sizeof(strings);
    ASSERT_EQ(AudioUnitGetProperty(host.get(), kAudioUnitProperty_ParameterValueStrings,
                                   kAudioUnitScope_Global, id, &strings, &size),
              noErr);
    ASSERT_EQ(strings.size(), 12u);
    for (std::size_t i = 0; i < 12; ++i) EXPECT_EQ(strings[i], kExpectedEffectTypeNames[i]);
  }
  // Parameters without value strings and the unknown id 22 get the same answer: the property is
  // invalid, not the parameter. Each id has a new vector, so the emptiness check speaks for that
  // call alone.
  for (AudioUnitParameterID id : {0u, 2u, 8u, 21u, 22u}) {
    std::vector<std::string> strings;
    std::uint32_t size = sizeof(strings);
    EXPECT_EQ(AudioUnitGetProperty(host.get(), kAudioUnitProperty_ParameterValueStrings,
                                   kAudioUnitScope_Global, id, &strings, &size),
              kAudioUnitErr_InvalidProperty)
        << "id " << id;
    EXPECT_TRUE(strings.empty());
  }
  std::vector<std::string> strings;
  std::uint32_t size = sizeof(strings);
  EXPECT_EQ(AudioUnitGetProperty(host.get(), kAudioUnitProperty_ParameterValueStrings,
                                 kAudioUnitScope_Input, 1, &strings, &size),
            kAudioUnitErr_InvalidProperty);
}

TEST(UnitMetadata, VersionLatencyAndTail) {
  Unit_Host host;
  std::uint32_t version = 0;
  ASSERT_EQ(AudioComponentGetVersion(host.get(), &version), noErr);
  // The version is packed as major in the upper 16 bits, then a byte each for minor and patch:
  // 0x0001, 0x01, 0x00 reads as 1.1.0.
  EXPECT_EQ(version, 0x00010100u);

  // Neither answer is -1, so a call that succeeds without writing is caught. The tail query then
  // starts from the latency's 0.0, which also differs from its expected 1.0.
  double seconds = -1.0;
  std::uint32_t size = sizeof(seconds);
  ASSERT_EQ(AudioUnitGetProperty(host.get(), kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0,
                                 &seconds, &size),
            noErr);
  EXPECT_EQ(seconds, 0.0);
  ASSERT_EQ(AudioUnitGetProperty(host.get(), kAudioUnitProperty_TailTime, kAudioUnitScope_Global, 0,
                                 &seconds, &size),
            noErr);
  EXPECT_EQ(seconds, 1.0);
}

TEST(UnitMetadata, SupportsMonoAndStereo) {
  Unit_Host host;
  std::uint32_t size = 0;
  ASSERT_EQ(AudioUnitGetPropertyInfo(host.get(), kAudioUnitProperty_SupportedNumChannels,
                                     kAudioUnitScope_Global, 0, &size, nullptr),
            noErr);
  // The array below holds two entries, so a larger answer must end the test before it is read.
  ASSERT_EQ(size, 2 * sizeof(AUChannelInfo));
  AUChannelInfo configurations[2] = {{0, 0}, {0, 0}};
  ASSERT_EQ(AudioUnitGetProperty(host.get(), kAudioUnitProperty_SupportedNumChannels,
                                 kAudioUnitScope_Global, 0, configurations, &size),
            noErr);
  // The order is part of the check: mono first, then stereo.
  EXPECT_EQ(configurations[0].inChannels, 1);
  EXPECT_EQ(configurations[0].outChannels, 1);
  EXPECT_EQ(configurations[1].inChannels, 2);
  EXPECT_EQ(configurations[1].outChannels, 2);
}

// The unit's bundle is the folder of the module that holds it: here, this test program.
TEST(UnitMetadata, EditorDescriptionNamesTheFactoryInsideTheBundle) {
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::canonical("/proc/self/exe", ec).parent_path();
  // This has to come before the removal: a failed lookup gives an empty folder, and the editor
  // path would then be relative to the working directory.
  ASSERT_FALSE(ec);
  const std::filesystem::path editor = folder / "QLZelkorViewFactory.bundle";
  // A folder left by an interrupted run would make the first query succeed. Its absence is no
  // error.
  std::filesystem::remove_all(editor, ec);

  Unit_Host host;
  std::uint32_t size = 0;
  bool writable = true;
  ASSERT_EQ(AudioUnitGetPropertyInfo(host.get(), kAudioUnitProperty_CocoaUI, kAudioUnitScope_Global, 0,
                                     &size, &writable),
            noErr);
  // Two pointers of 8 bytes each: the bundle location and one class name. The size is given even
  // while the bundle is missing; only fetching the data fails.
  EXPECT_EQ(size, 16u);
  EXPECT_FALSE(writable);

  AudioUnitCocoaViewInfo info{nullptr, {nullptr}};
  size = sizeof(info);
  EXPECT_EQ(AudioUnitGetProperty(host.get(), kAudioUnitProperty_CocoaUI, kAudioUnitScope_Global, 0,
                                 &info, &size),
            fnfErr);

  // The same unit is asked again, so it must look for the folder at each query and not once at
  // creation. An empty folder is enough.
  ASSERT_TRUE(std::filesystem::create_directory(editor, ec)) << ec.message();
  size = sizeof(info);
  const OSStatus found = AudioUnitGetProperty(host.get(), kAudioUnitProperty_CocoaUI,
                                              kAudioUnitScope_Global, 0, &info, &size);
  // Not an ASSERT, so a failed query still reaches the removal of the folder below.
  EXPECT_EQ(found, noErr);
  if (found == noErr) {
    ASSERT_NE(info.mCocoaAUViewBundleLocation, nullptr);
    EXPECT_EQ(std::filesystem::path(info.mCocoaAUViewBundleLocation), editor);
    ASSERT_NE(info.mCocoaAUViewClass[0], nullptr);
    EXPECT_STREQ(info.mCocoaAUViewClass[0], "QLZelkorViewFactory");
    // The caller owns the returned bundle location and has to release it.
    CFRelease(info.mCocoaAUViewBundleLocation);
  }
  std::filesystem::remove_all(editor, ec);

  // With the folder gone the answer turns back to fnfErr, so an earlier success must not be
  // remembered.
  size = sizeof(info);
  EXPECT_EQ(AudioUnitGetProperty(host.get(), kAudioUnitProperty_CocoaUI, kAudioUnitScope_Global, 0,
                                 &info, &size),
            fnfErr);
  EXPECT_EQ(AudioUnitGetPropertyInfo(host.get(), kAudioUnitProperty_CocoaUI, kAudioUnitScope_Input, 0,
                                     &size, &writable),
            kAudioUnitErr_InvalidProperty);
}

}  // namespace
}  // namespace unit_test

#pragma once

// The lilv host: loads an LV2 plug-in found on LV2_PATH, runs it block by
// block and sets its parameters the way a host does, with patch:Set messages
// on the plug-in's control atom port.
#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace lv2host
{
struct Setting
{
    std::string symbol;
    float value = 0.0f;
};

struct RenderOptions
{
    std::string pluginUri, input, output;
    std::vector<Setting> settings;
    int blockSize = 512;
};

// `render PLUGIN_URI IN.wav OUT.wav [--set ID=VALUE]... [--block N]`; false when the arguments do not have that form.
bool parseRenderOptions(int argc, char** argv, RenderOptions& options);

// urid:map for the plug-in and for our own forge.
class UridMap
{
public:
    UridMap();

    LV2_URID map(const char* uri);

    LV2_URID_Map feature {};

private:
    std::map<std::string, LV2_URID> ids;
};

struct AtomBuffer;

class Lv2Render
{
public:
    explicit Lv2Render(const RenderOptions& renderOptions);
    ~Lv2Render();

    // Instantiates and activates the plug-in for a sample rate; false (with a message) when it cannot.
    bool open(double sampleRate);

    // Sets an input control port by its symbol.
    bool setControl(const std::string& symbol, float value);

    float* input(size_t channel) { return inputs[channel].data(); }

    // Fills the control input with this block's patch:Set messages and resets
    // the output sequence to its full capacity, then runs the plug-in.
    void runBlock(uint32_t frames);

    // Renders the input file into the output file with the options' settings.
    int run();

private:
    static int fail(const std::string& message);
    bool instantiate(double sampleRate);
    bool connectPorts();

    RenderOptions options;
    UridMap urids;
    LV2_Atom_Forge forge {};
    LV2_URID atomSequence = 0, atomChunk = 0, atomInt = 0, atomFloat = 0, patchSet = 0, patchProperty = 0,
             patchValue = 0;

    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;

    int32_t maxBlock = 512, minBlock = 1;
    float rateOption = 48000.0f;
    LV2_Options_Option options_[5] {};
    LV2_Feature mapFeature {}, optionsFeature {}, boundedFeature {};

    std::vector<std::vector<float>> inputs, outputs;
    std::vector<float> controls;
    std::unique_ptr<AtomBuffer> atomIn, atomOut;
    std::vector<Setting> pendingSettings;
};

// The parameters a host finds in the plug-in's description: every property
// it declares writable (patch:writable), with its label, one a line.
int listParameters(const std::string& pluginUri);

// lilv turns each LV2_PATH folder into a file URI and cannot do that for a relative path (it
// reports an invalid URI, and loading the bundle then crashes), so relative folders are made
// absolute from the current directory first.
void makeLv2PathAbsolute();
} // namespace lv2host

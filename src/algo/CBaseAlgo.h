// Default lifecycle hooks shared by the algorithms of this library. The hooks
// only trace their entry; the concrete algorithm calls them at fixed points.
#pragma once

#include <cstdint>

#include "algo/IAlgo.h"

namespace zw {

class CBaseAlgo : public IAlgo {
public:
    ~CBaseAlgo() override = default;

    int32_t Init() override;
    int32_t Process() override;
    int32_t Deinit() override;
    int32_t Reset() override;
    int32_t PostProcess() override;

    // Logs the library name, version, commit, build time and branch.
    static void ShowVersion();
};

}  // namespace zw

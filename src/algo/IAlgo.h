// The algorithm interface behind a library handle: lifecycle hooks only.
#pragma once

#include <cstdint>

namespace zw {

class IAlgo {
public:
    virtual ~IAlgo() = default;
    virtual int32_t Init() = 0;
    virtual int32_t Process() = 0;
    virtual int32_t Deinit() = 0;
    virtual int32_t Reset() = 0;
    virtual int32_t PostProcess() = 0;

protected:
    IAlgo() = default;
    IAlgo(const IAlgo&) = default;
    IAlgo& operator=(const IAlgo&) = default;
};

}  // namespace zw

#pragma once
// Test support: a headless context per test whose GPU errors (GL debug errors, shader failures,
// misuse the layer detects) fail the test.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "engine/gpu/context.hpp"

namespace engine_gpu {

class HeadlessTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto ctx = GpuContext::new_headless();
        ASSERT_TRUE(ctx) << ctx.error().to_text();
        ctx_.emplace(std::move(*ctx));
        ctx_->device().set_error_handler(
            [this](const platform_gpu::GpuError& e) { errors_.push_back(e.message); });
    }
    void TearDown() override {
        for (const auto& e : errors_) ADD_FAILURE() << "GPU error: " << e;
        ctx_.reset();
    }
    const GpuContext& ctx() const { return *ctx_; }

    std::optional<GpuContext> ctx_;
    std::vector<std::string> errors_;
};

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

}  // namespace engine_gpu

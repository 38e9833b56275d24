#pragma once

#include <cstddef>
#include <vector>

namespace neural
{
// One read position over a model's flat weight list, in file order. Reading past the end yields
// 0 and marks the reader exhausted instead of touching memory beyond the list.
class WeightReader
{
public:
    explicit WeightReader (const std::vector<float>& list) : weights (list) {}

    float next()
    {
        if (position < weights.size())
            return weights[position++];
        exhausted = true;
        return 0.0f;
    }

    std::size_t getPosition() const { return position; }
    std::size_t remaining() const { return weights.size() - position; }
    bool isExhausted() const { return exhausted; }

private:
    const std::vector<float>& weights;
    std::size_t position = 0;
    bool exhausted = false;
};
} // namespace neural

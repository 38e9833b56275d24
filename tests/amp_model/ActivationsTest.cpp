/*
 * Tests that the activation registry matches names exactly, and checks each activation's values on
 * single floats and on Eigen blocks, including a sub-block and counts of zero or less.
 */
#include "amp_model/Activations.h"

#include <gtest/gtest.h>

#include <cmath>

using neural::activations::findActivation;

TEST (Activations, RegistryFindsExactNamesOnly)
{
    for (const char* name : { "Tanh", "Hardtanh", "Fasttanh", "ReLU", "Sigmoid" })
        EXPECT_NE (findActivation (name), nullptr) << name;
    EXPECT_NE (dynamic_cast<neural::activations::ActivationFastTanh*> (findActivation ("Fasttanh")), nullptr);
    // Lookup is sensitive to case and whitespace: "FastTanh", "tanh" and "Tanh " find nothing, and
    // only "Fasttanh" yields the fast variant.
    for (const char* name : { "FastTanh", "", "Tanh ", "tanh", "relu" })
        EXPECT_EQ (findActivation (name), nullptr) << '"' << name << '"';
}

TEST (Activations, ValuesTable)
{
    struct Case
    {
        const char* name;
        float x;
        float expected;
        float tolerance;
    };
    // Rows with zero tolerance demand exact results. The Fasttanh row at 10 expects a value just
    // above 1, so that approximation may leave the tanh range.
    const Case cases[] = {
        { "Fasttanh", 0.0f, 0.0f, 0.0f },
        { "Fasttanh", 1.0f, 0.76184f, 1e-5f },
        { "Fasttanh", -2.0f, -0.96372f, 1e-5f },
        { "Fasttanh", 10.0f, 1.00033f, 1e-5f },
        { "Hardtanh", 3.5f, 1.0f, 0.0f },
        { "Hardtanh", -7.0f, -1.0f, 0.0f },
        { "Hardtanh", 0.25f, 0.25f, 0.0f },
        { "ReLU", 2.0f, 2.0f, 0.0f },
        { "ReLU", -3.0f, 0.0f, 0.0f },
        { "Sigmoid", 0.0f, 0.5f, 0.0f },
        { "Tanh", 0.5f, std::tanh (0.5f), 5e-7f },
        { "Tanh", -20.0f, -1.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        float value = c.x;
        findActivation (c.name)->apply (&value, 1);
        EXPECT_NEAR (value, c.expected, c.tolerance) << c.name << " of " << c.x;
    }

    // ReLU of -0.0 must come out with a clear sign bit, that is +0.0.
    float negativeZero = -0.0f;
    findActivation ("ReLU")->apply (&negativeZero, 1);
    EXPECT_FALSE (std::signbit (negativeZero));
}

TEST (Activations, TanhStaysWithinFourUlpsOfTheLibrary)
{
    // 40001 points in steps of 0.0005 cover -10 to +10 inclusive: -10 + 0.0005 × 40000 = 10.
    Eigen::MatrixXf values (1, 40001);
    for (int i = 0; i < values.cols(); ++i)
        values (0, i) = -10.0f + 0.0005f * static_cast<float> (i);
    const Eigen::MatrixXf original = values;
    findActivation ("Tanh")->apply (values);
    for (int i = 0; i < values.cols(); ++i)
        ASSERT_NEAR (values (0, i), std::tanh (original (0, i)), 5e-7f) << original (0, i);
}

TEST (Activations, ApplyToTopRowsLeavesTheBottomHalf)
{
    for (const char* name : { "Tanh", "Hardtanh", "Fasttanh", "ReLU", "Sigmoid" })
    {
        Eigen::MatrixXf m = Eigen::MatrixXf::Constant (6, 5, -3.0f);
        // Only the top three rows of the 6×5 matrix go through apply. Every activation here maps
        // -3 to something else (Hardtanh to -1, ReLU to 0), so changed top rows and untouched
        // bottom rows show that the block bounds are respected.
        findActivation (name)->apply (m.block (0, 0, 3, 5));
        EXPECT_TRUE ((m.bottomRows (3).array() == -3.0f).all()) << name;
        EXPECT_TRUE ((m.topRows (3).array() != -3.0f).all()) << name;
    }
}

TEST (Activations, CountOfZeroOrLessDoesNothing)
{
    float value = 5.0f;
    // Hardtanh would turn 5 into 1, so any write under a count of 0 or -1 would show.
    findActivation ("Hardtanh")->apply (&value, 0);
    findActivation ("Tanh")->apply (&value, -1);
    EXPECT_EQ (value, 5.0f);
}

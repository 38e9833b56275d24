"""The shipped WaveNet in PyTorch, with export to and import from the flat weight list.

The computation matches the plug-in's engine: per layer array an input projection, then per
layer a causal dilated convolution plus a projection of the input signal (the condition),
Tanh, the activation added to the head signal and, through a 1x1 projection, to the residual
path; at the end of the array a projection of the head signal. The last array's head, times
the head scale, is the output.

Flat weight order: per array the input projection; per layer the dilated convolution
(output channel, input channel, tap; then its bias), the condition projection, the output
projection (weights row by row, then bias); then the head projection (and its bias); last the
head scale.
"""
import numpy as np
import torch
from torch import nn

import model_file as mf


class Layer(nn.Module):
    def __init__(self, channels, condition_size, kernel_size, dilation):
        super().__init__()
        self.dilation = dilation
        self.kernel_size = kernel_size
        self.conv = nn.Conv1d(channels, channels, kernel_size, dilation=dilation, bias=True)
        self.condition = nn.Conv1d(condition_size, channels, 1, bias=False)
        self.output = nn.Conv1d(channels, channels, 1, bias=True)

    def forward(self, h, x, head):
        """h: layer input, x: condition, head: head accumulator; all end at the same frame."""
        z = self.conv(h)
        n = z.shape[-1]
        a = torch.tanh(z + self.condition(x[..., -n:]))
        return h[..., -n:] + self.output(a), head[..., -n:] + a


class LayerArray(nn.Module):
    def __init__(self, settings):
        super().__init__()
        s = settings
        self.input = nn.Conv1d(s["input_size"], s["channels"], 1, bias=False)
        self.layers = nn.ModuleList(
            Layer(s["channels"], s["condition_size"], s["kernel_size"], d) for d in s["dilations"])
        self.head = nn.Conv1d(s["channels"], s["head_size"], 1, bias=s["head_bias"])

    def forward(self, layer_input, x, head):
        h = self.input(layer_input)
        for layer in self.layers:
            h, head = layer(h, x, head)
        return h, self.head(head)


class WaveNet(nn.Module):
    def __init__(self):
        super().__init__()
        self.arrays = nn.ModuleList(LayerArray(s) for s in mf.LAYER_ARRAYS)
        self.register_buffer("head_scale", torch.tensor(mf.HEAD_SCALE))
        self.receptive_field = mf.RECEPTIVE_FIELD

    def forward(self, x):
        """x: (batch, 1, frames) -> (batch, frames - receptive field + 1)."""
        layer_input = x
        head = torch.zeros(x.shape[0], mf.LAYER_ARRAYS[0]["channels"], x.shape[-1],
                           dtype=x.dtype, device=x.device)
        for array in self.arrays:
            layer_input, head = array(layer_input, x, head)
        return head[:, 0, :] * self.head_scale

    def _ordered_tensors(self):
        for array in self.arrays:
            yield array.input.weight, None
            for layer in array.layers:
                yield layer.conv.weight, layer.conv.bias
                yield layer.condition.weight, None
                yield layer.output.weight, layer.output.bias
            yield array.head.weight, array.head.bias

    def export_weights(self):
        out = []
        with torch.no_grad():
            for w, b in self._ordered_tensors():
                # (out, in, taps) in row-major order is output channel, input channel, tap.
                out.append(w.detach().cpu().float().reshape(-1).numpy())
                if b is not None:
                    out.append(b.detach().cpu().float().reshape(-1).numpy())
            out.append(np.array([self.head_scale.item()], dtype=np.float32))
        flat = np.concatenate(out).astype(np.float32)
        assert flat.shape == (mf.WEIGHT_COUNT,)
        return flat

    def import_weights(self, flat):
        flat = np.asarray(flat, dtype=np.float32)
        if flat.shape != (mf.WEIGHT_COUNT,):
            raise ValueError(f"expected {mf.WEIGHT_COUNT} weights")
        pos = 0
        with torch.no_grad():
            for w, b in self._ordered_tensors():
                for t in (w, b):
                    if t is None:
                        continue
                    n = t.numel()
                    t.copy_(torch.from_numpy(flat[pos:pos + n].copy()).reshape(t.shape))
                    pos += n
            self.head_scale.fill_(float(flat[pos]))
        assert pos + 1 == mf.WEIGHT_COUNT

    def run(self, x):
        """Whole-clip output as the engine gives it after its warm-up: silence before the clip."""
        pad = self.receptive_field - 1
        with torch.no_grad():
            xt = torch.from_numpy(np.concatenate([np.zeros(pad), np.asarray(x)]).astype(np.float32))
            return self(xt[None, None, :])[0].numpy().astype(np.float64)

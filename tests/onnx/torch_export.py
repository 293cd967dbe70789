#!/usr/bin/python3
"""Exports the model zoo from PyTorch to ONNX and imports each model back with
the shapegraph command, comparing every output's element type and shape with
PyTorch's.

models/reference/torch_shapes.py builds the model zoo (GPT-2, Llama-2 and
Mistral decoders, BERT, ViT, T5, a mixture-of-experts layer, ResNet-50 and
Whisper's encoder) step by step in PyTorch (on meta tensors, for the golden
shapes). Here the
same steps run on the CPU at small sizes, inside a module's forward, so that
`torch.onnx.export` traces them: the host inputs are the forward's arguments
(zeros: valid token ids), the parameters constants of the exported graph.
Each model is then imported with

    shapegraph import MODEL.onnx --outputs

whose line K must be `name type[extents]` of PyTorch's output K.

    tests/onnx/torch_export.py build/release/tools/shapegraph [--keep DIR]

Prints one line per model; exits 1 on a refusal, a disagreement or a crash.
Needs Debian's python3-torch and python3-onnx.
"""
import argparse
import dataclasses
import pathlib
import subprocess
import sys
import tempfile
import warnings

import torch

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "models" / "reference"))
import torch_shapes as zoo  # noqa: E402

# The zoo's steps create their tensors on zoo.META; here they are real. While
# tracing, PyTorch hands out extents as traced values: the restated rules get
# plain integers.
zoo.META = torch.device("cpu")
zoo.shape = lambda tensor: [int(extent) for extent in tensor.shape]
# Tracing warns of every such conversion; the sizes here are fixed.
warnings.filterwarnings("ignore", category=torch.jit.TracerWarning)

SMALL = {
    "gpt2": dict(batch=2, sequence=8, vocab=64, positions=16, width=32, heads=4, layers=2,
                 mlp=64),
    "llama2_7b": dict(batch=2, sequence=8, vocab=64, width=32, heads=4, kv_heads=2, layers=2,
                      mlp=48),
    "bert_base": dict(batch=2, sequence=8, vocab=64, positions=16, width=32, heads=4, layers=2,
                      mlp=64),
    "vit_b16": dict(batch=2, image=32, patch=16, width=32, heads=4, layers=2, mlp=64,
                    classes=10),
    "mistral_7b": dict(batch=2, sequence=8, vocab=64, width=32, heads=4, kv_heads=2, layers=2,
                       mlp=48, window=4),
    "t5_small": dict(batch=2, encoder_sequence=8, decoder_sequence=4, vocab=64, width=32,
                     heads=4, head_width=8, layers=2, mlp=64, buckets=8, max_distance=16),
    "mixtral_moe": dict(batch=2, sequence=8, width=32, experts=4, top_k=2, mlp=48),
    "resnet50": dict(batch=2, image=32, stem=8, classes=10),
    "whisper_tiny_encoder": dict(batch=2, mel_bins=8, frames=32, width=32, heads=4, layers=2,
                                 mlp=64),
}


class Playback(zoo.Trace):
    """A trace whose host inputs are given tensors (or zeros, when none are
    given) and whose outputs are kept, in order."""

    given: dict = {}
    made: list = []
    outputs: list = []

    def host_input(self, name, dims=None, *, dtype=torch.float32, tensor=None):
        if name in Playback.given:
            tensor = Playback.given[name]
        elif tensor is None:
            tensor = torch.zeros(dims, dtype=dtype)
        Playback.made.append((name, tensor))
        return super().host_input(name, dims, dtype=dtype, tensor=tensor)

    def output(self, value):
        Playback.outputs.append(value)
        super().output(value)


zoo.Trace = Playback


class Exported(torch.nn.Module):
    """The model's steps as a forward of its host inputs, in their order."""

    def __init__(self, model, config, names):
        super().__init__()
        self.model, self.config, self.names = model, config, names

    def forward(self, *inputs):
        Playback.given = dict(zip(self.names, inputs))
        Playback.made, Playback.outputs = [], []
        self.model.build(self.config)
        return tuple(Playback.outputs)


def typed(tensor: torch.Tensor) -> str:
    return f"{zoo.type_name(tensor.dtype)}[{', '.join(str(d) for d in tensor.shape)}]"


def check(command: str, model, directory: pathlib.Path) -> bool:
    config = dataclasses.replace(model.config, **SMALL[model.key])
    torch.manual_seed(0)
    with torch.no_grad():
        Playback.given, Playback.made, Playback.outputs = {}, [], []
        model.build(config)
        inputs = Playback.made
        expected = [typed(value) for value in Playback.outputs]
        names = [name for name, _ in inputs]
        path = directory / f"{model.key}.onnx"
        output_names = [f"output_{k}" for k in range(len(expected))]
        torch.onnx.export(Exported(model, config, names), tuple(t for _, t in inputs), str(path),
                          input_names=names, output_names=output_names, opset_version=17)
    done = subprocess.run([command, "import", str(path), "--outputs"], capture_output=True,
                          text=True, timeout=120)
    if done.returncode != 0:
        print(f"FAIL {model.key}: shapegraph exited {done.returncode}: {done.stderr.strip()}")
        return False
    printed = [line.split(" ", 1) for line in done.stdout.splitlines()]
    want = [[name, text] for name, text in zip(output_names, expected)]
    if printed != want:
        print(f"FAIL {model.key}: shapegraph printed {printed}, PyTorch gives {want}")
        return False
    fields = ", ".join(f"{k} {v}" for k, v in SMALL[model.key].items())
    print(f"{model.key} ({fields}): {', '.join(expected)} as PyTorch gives")
    return True


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("command", help="the shapegraph executable")
    parser.add_argument("--keep", type=pathlib.Path, help="write the .onnx files here")
    options = parser.parse_args()
    with tempfile.TemporaryDirectory() as scratch:
        directory = options.keep or pathlib.Path(scratch)
        directory.mkdir(parents=True, exist_ok=True)
        exported = [model for model in zoo.MODELS if model.key in SMALL]
        skipped = [model.key for model in zoo.MODELS if model.key not in SMALL]
        if skipped:
            print(f"not exported (no small configuration here): {', '.join(skipped)}")
        results = [check(options.command, model, directory) for model in exported]
    print(f"{sum(results)} of {len(results)} models import with PyTorch's output types and shapes")
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main())

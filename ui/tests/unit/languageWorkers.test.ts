import { describe, expect, it } from 'vitest';
import { stopWorkersWhenUnused, type ModelEvents } from '../../app/editor/monacoInternals';

/** The component's model events over a list of models, as the editor service fires them. */
class FakeModels implements ModelEvents<FakeModel> {
  models: FakeModel[] = [];
  private created: Array<(model: FakeModel) => void> = [];
  private disposing: Array<(model: FakeModel) => void> = [];
  private relabelled: Array<(event: { model: FakeModel; oldLanguage: string }) => void> = [];

  onDidCreateModel(listener: (model: FakeModel) => void) {
    this.created.push(listener);
    return { dispose: () => void (this.created = this.created.filter((l) => l !== listener)) };
  }
  onWillDisposeModel(listener: (model: FakeModel) => void) {
    this.disposing.push(listener);
    return { dispose: () => void (this.disposing = this.disposing.filter((l) => l !== listener)) };
  }
  onDidChangeModelLanguage(listener: (event: { model: FakeModel; oldLanguage: string }) => void) {
    this.relabelled.push(listener);
    return { dispose: () => void (this.relabelled = this.relabelled.filter((l) => l !== listener)) };
  }
  getModels() {
    return [...this.models];
  }

  open(language: string): FakeModel {
    const model = new FakeModel(language);
    this.models.push(model);
    for (const listener of this.created) listener(model);
    return model;
  }
  // As the component does: listeners first, while the model is still listed, then it goes.
  close(model: FakeModel): void {
    for (const listener of this.disposing) listener(model);
    model.disposed = true;
    this.models = this.models.filter((m) => m !== model);
  }
  relabel(model: FakeModel, language: string): void {
    const oldLanguage = model.language;
    model.language = language;
    for (const listener of this.relabelled) listener({ model, oldLanguage });
  }
}

class FakeModel {
  disposed = false;
  constructor(public language: string) {}
  getLanguageId() {
    return this.language;
  }
  isDisposed() {
    return this.disposed;
  }
}

const settle = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

function watched() {
  const models = new FakeModels();
  const stopped: string[] = [];
  const stoppers = new Map(
    ['typescript', 'javascript', 'json'].map((language) => [language, () => void stopped.push(language)]),
  );
  const end = stopWorkersWhenUnused(models, stoppers);
  return { models, stopped, end };
}

describe("a language service's worker", () => {
  // Each row: what happens to the models, and the workers stopped after it.
  it.each([
    {
      name: 'the last document of its language closes',
      steps: (m: FakeModels) => m.close(m.open('typescript')),
      stopped: ['typescript'],
    },
    {
      name: 'one of two documents of its language closes',
      steps: (m: FakeModels) => {
        m.open('typescript');
        m.close(m.open('typescript'));
      },
      stopped: [],
    },
    {
      name: 'a document of another language closes',
      steps: (m: FakeModels) => {
        m.open('typescript');
        m.close(m.open('json'));
      },
      stopped: ['json'],
    },
    {
      name: 'the only document of its language becomes plain text',
      steps: (m: FakeModels) => m.relabel(m.open('javascript'), 'plaintext'),
      stopped: ['javascript'],
    },
    {
      name: 'a plain document becomes one of its language, then closes',
      steps: (m: FakeModels) => {
        const model = m.open('plaintext');
        m.relabel(model, 'json');
        m.close(model);
      },
      stopped: ['json'],
    },
    {
      name: 'a language without a worker of its own closes',
      steps: (m: FakeModels) => m.close(m.open('markdown')),
      stopped: [],
    },
  ])('is stopped when $name: $stopped', async ({ steps, stopped }) => {
    const watch = watched();
    steps(watch.models);
    await settle();
    expect(watch.stopped).toEqual(stopped);
  });

  it('is stopped once, and again only after its language was opened again', async () => {
    const { models, stopped } = watched();
    const first = models.open('typescript');
    const second = models.open('json');
    models.close(first);
    models.close(second);
    await settle();
    // Nothing of either language is left: each is stopped once, whatever closes after.
    models.close(models.open('markdown'));
    await settle();
    expect(stopped).toEqual(['typescript', 'json']);
    models.close(models.open('typescript'));
    await settle();
    expect(stopped).toEqual(['typescript', 'json', 'typescript']);
  });

  it('knows the models open before the watch began', async () => {
    const models = new FakeModels();
    const model = models.open('typescript');
    const stopped: string[] = [];
    stopWorkersWhenUnused(models, new Map([['typescript', () => void stopped.push('typescript')]]));
    models.close(model);
    await settle();
    expect(stopped).toEqual(['typescript']);
  });
});

// In-page stand-in of the native side for the flow tests, installed after
// the fake shell: the output history and the commands the flow uses, with
// recorded calls, switchable failures and held answers (window.__desktop).
function installFakeDesktop() {
  const shell = window.__VELTO_FAKE_SHELL__;
  const desktop = {
    history: [],
    files: new Map(),
    thumbs: [],
    failures: {}, // command -> {code, message}, or a function of the arguments answering one or null
    holds: {}, // command -> promise to wait for before answering
    next: 1,
  };
  window.__desktop = desktop;
  const stem = (name) => String(name).replace(/\.[^.]*$/, '') || 'Drawing';
  const unique = (base, ext) => {
    const taken = new Set(desktop.history.map((r) => r.name));
    for (let i = 0; i < 100; i++) {
      const name = base + (i ? `-${i}` : '') + ext;
      if (!taken.has(name)) return name;
    }
    return null;
  };
  const run = (command, args, body) => {
    const failure = typeof desktop.failures[command] === 'function' ? desktop.failures[command](args) : desktop.failures[command];
    return Promise.resolve(desktop.holds[command]).then(() => {
      if (failure) throw failure;
      return body();
    });
  };
  const save = (name, ext, content) => {
    const record = { id: `${Date.now()}-${desktop.next++}`, name: unique(stem(name), ext), path: '', createdAt: Date.now() };
    record.path = `/home/user/Documents/Velto/Outputs/${ext === '.dxf' ? '2D' : '3D'}/${record.name}`;
    desktop.history.unshift(record);
    desktop.files.set(record.id, content);
    return record;
  };
  Object.assign(shell.answers, {
    save_dxf: (args) => run('save_dxf', args, () => save(args.name, '.dxf', args.content)),
    save_glb: (args) => run('save_glb', args, () => save(args.name, '.glb', args.encoded).name),
    list_outputs: (args) => run('list_outputs', args, () => desktop.history.map((r) => ({ ...r }))),
    read_output_dxf: (args) => run('read_output_dxf', args, () => {
      if (!desktop.files.has(args.id)) throw { code: 'OUTPUT_NOT_FOUND', message: 'This drawing is not in Velto\'s output history.' };
      return desktop.files.get(args.id);
    }),
    read_output_glb: (args) => run('read_output_glb', args, () => desktop.files.get(args.id)),
    save_glb_thumb: (args) => { desktop.thumbs.push(args); return Promise.resolve(null); },
    open_saved_output: (args) => run('open_saved_output', args, () => null),
    open_glb: (args) => run('open_glb', args, () => null),
    reveal_output_folder: (args) => run('reveal_output_folder', args, () => null),
    system_resources: (args) => run('system_resources', args, () => ({ availableMb: 8192, cores: 8, totalMb: 16384 })),
  });
}
